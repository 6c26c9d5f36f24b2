// The real registry, read-only. Built on Windows only.
#include "platform/registry.h"

#include <windows.h>

#include <vector>

namespace orvi {
namespace {

// String types become UTF-8 with exactly one trailing NUL; every other type is passed through as
// its first size bytes.
QByteArray valueBytes(DWORD type, const std::vector<BYTE>& raw, DWORD size) {
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        // Stored as UTF-16; handed on as UTF-8 with its terminating NUL like every other source.
        const auto* chars = reinterpret_cast<const wchar_t*>(raw.data());
        // size counts bytes, so 12 bytes holding "abcde" and a NUL give 6 characters; the loop
        // trims every trailing NUL, leaving 5.
        int count = static_cast<int>(size / sizeof(wchar_t));
        while (count > 0 && chars[count - 1] == L'\0')
            --count;
        return registryString(QString::fromWCharArray(chars, count));
    }
    return QByteArray(reinterpret_cast<const char*>(raw.data()), static_cast<int>(size));
}

class WinKey final : public RegistryKey {
  public:
    explicit WinKey(HKEY key) : m_key(key) {}
    ~WinKey() override { RegCloseKey(m_key); }
    // Copying is deleted so the handle is closed exactly once.
    WinKey(const WinKey&) = delete;
    WinKey& operator=(const WinKey&) = delete;

    [[nodiscard]] std::optional<RegistryValue> enumValue(int index) const override {
        if (index < 0) return std::nullopt;
        wchar_t name[16384];
        DWORD nameLen = 16384;
        DWORD type = 0, size = 0;
        // A first call without a data buffer learns the value's type and its size in bytes.
        if (RegEnumValueW(m_key, static_cast<DWORD>(index), name, &nameLen, nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS)
            return std::nullopt;
        std::vector<BYTE> raw(size + sizeof(wchar_t));
        // The first call overwrote nameLen with the name's length, so it is reset to the buffer
        // size before asking again.
        nameLen = 16384;
        if (RegEnumValueW(m_key, static_cast<DWORD>(index), name, &nameLen, nullptr, &type, raw.data(),
                          &size) != ERROR_SUCCESS)
            return std::nullopt;
        return RegistryValue{QString::fromWCharArray(name, static_cast<int>(nameLen)),
                             valueBytes(type, raw, size)};
    }

    [[nodiscard]] std::optional<RegistryValue> value(const QString& name) const override {
        const std::wstring wname = name.toStdWString();
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(m_key, wname.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return std::nullopt;
        std::vector<BYTE> raw(size + sizeof(wchar_t));
        // If the value grew between the two calls, this one fails and the value is reported as
        // absent.
        if (RegQueryValueExW(m_key, wname.c_str(), nullptr, &type, raw.data(), &size) != ERROR_SUCCESS)
            return std::nullopt;
        // The name is returned as the caller spelled it, not as stored.
        return RegistryValue{name, valueBytes(type, raw, size)};
    }

  private:
    HKEY m_key;
};

class WinRegistry final : public Registry {
  public:
    [[nodiscard]] std::unique_ptr<RegistryKey> openKey(RegistryRoot root,
                                                       const QString& path) const override {
        // Any root other than LocalMachine means CurrentUser.
        HKEY base = root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        HKEY key = nullptr;
        // Query access is all that value reads and enumeration need; the handle then belongs to
        // WinKey, which closes it.
        if (RegOpenKeyExW(base, path.toStdWString().c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
            return nullptr;
        return std::make_unique<WinKey>(key);
    }
};

} // namespace

std::unique_ptr<Registry> createPlatformRegistry() {
    return std::make_unique<WinRegistry>();
}

} // namespace orvi
