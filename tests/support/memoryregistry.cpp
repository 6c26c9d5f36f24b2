#include "support/memoryregistry.h"

namespace orvi::test {

namespace {
class MemoryKey final : public RegistryKey {
  public:
    explicit MemoryKey(std::vector<RegistryValue> values) : m_values(std::move(values)) {}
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
} // namespace

MemoryRegistry::MemoryRegistry() {
    setRegistry(this);
}
MemoryRegistry::~MemoryRegistry() {
    setRegistry(nullptr);
}

QString MemoryRegistry::id(RegistryRoot root, const QString& key) {
    return QString::number(static_cast<int>(root)) + QLatin1Char(':') + key.toLower();
}

void MemoryRegistry::addKey(RegistryRoot root, const QString& key) {
    m_keys[id(root, key)];
}

void MemoryRegistry::addString(RegistryRoot root, const QString& key, const QString& name,
                               const QString& text) {
    addBytes(root, key, name, registryString(text));
}

void MemoryRegistry::addBytes(RegistryRoot root, const QString& key, const QString& name,
                              const QByteArray& data) {
    m_keys[id(root, key)].push_back({name, data});
}

std::unique_ptr<RegistryKey> MemoryRegistry::openKey(RegistryRoot root, const QString& path) const {
    ++openCount;
    const auto it = m_keys.constFind(id(root, path));
    if (it == m_keys.constEnd()) return nullptr;
    return std::make_unique<MemoryKey>(*it);
}

} // namespace orvi::test
