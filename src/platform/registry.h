#pragma once
// Read-only access to the system registry: open a key, enumerate its values by index, read a
// value by name. Windows backs it with the real registry; elsewhere a stand-in answers the few
// keys the program reads from the desktop's own settings. Tests install a seeded registry.
#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace orvi {

enum class RegistryRoot { LocalMachine, CurrentUser };

// The "App Paths" keys of the web browser and the spreadsheet program under LocalMachine: the
// only keys the program reads.
inline constexpr const char* kAppPathsBrowserKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE";
inline constexpr const char* kAppPathsSpreadsheetKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Excel.EXE";

struct RegistryValue {
    QString name;
    // The stored bytes; a string value is UTF-8 and ends with its terminating NUL, as stored.
    QByteArray data;
};

// An open key; closed when destroyed.
class RegistryKey {
  public:
    virtual ~RegistryKey() = default;
    // The value at an enumeration index (0 is the first), or nothing past the last.
    [[nodiscard]] virtual std::optional<RegistryValue> enumValue(int index) const = 0;
    // The value with this name; the empty name is the key's default value.
    [[nodiscard]] virtual std::optional<RegistryValue> value(const QString& name) const = 0;
};

// A key whose values are known in advance, in enumeration order; names match without case, as
// the registry's do. The stand-ins and the test registry answer with it.
class ValueListKey final : public RegistryKey {
  public:
    explicit ValueListKey(std::vector<RegistryValue> values) : m_values(std::move(values)) {}
    [[nodiscard]] std::optional<RegistryValue> enumValue(int index) const override {
        if (index < 0 || index >= static_cast<int>(m_values.size())) return std::nullopt;
        return m_values[static_cast<size_t>(index)];
    }
    [[nodiscard]] std::optional<RegistryValue> value(const QString& name) const override {
        for (const auto& v : m_values)
            if (v.name.compare(name, Qt::CaseInsensitive) == 0) return v;
        return std::nullopt;
    }

  private:
    std::vector<RegistryValue> m_values;
};

class Registry {
  public:
    virtual ~Registry() = default;
    // Opens a key for value queries; null when the key does not exist or cannot be read.
    // Key paths use "\" between their parts and compare without regard to case.
    [[nodiscard]] virtual std::unique_ptr<RegistryKey> openKey(RegistryRoot root,
                                                               const QString& path) const = 0;
};

// The program-wide registry: the platform's own unless a test installed another.
Registry& registry();
void setRegistry(Registry* reg); // null restores the platform's own

// The platform's registry, as a new instance.
[[nodiscard]] std::unique_ptr<Registry> createPlatformRegistry();

// Helper for registries that hold plain strings: UTF-8 bytes with a terminating NUL.
[[nodiscard]] QByteArray registryString(const QString& text);

} // namespace orvi
