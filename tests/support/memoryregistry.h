#pragma once
// A registry seeded by the test: keys with their values in enumeration order. Installs itself
// as the program-wide registry while it lives.
#include "platform/registry.h"

#include <QMap>
#include <vector>

namespace orvi::test {

class MemoryRegistry final : public Registry {
  public:
    MemoryRegistry();
    ~MemoryRegistry() override;
    MemoryRegistry(const MemoryRegistry&) = delete;
    MemoryRegistry& operator=(const MemoryRegistry&) = delete;

    // Adds a string value (stored with its terminating NUL) or raw bytes to a key, creating it.
    void addString(RegistryRoot root, const QString& key, const QString& name, const QString& text);
    void addBytes(RegistryRoot root, const QString& key, const QString& name, const QByteArray& data);
    void addKey(RegistryRoot root, const QString& key);

    [[nodiscard]] std::unique_ptr<RegistryKey> openKey(RegistryRoot root, const QString& path) const override;
    mutable int openCount = 0;

  private:
    [[nodiscard]] static QString id(RegistryRoot root, const QString& key);
    QMap<QString, std::vector<RegistryValue>> m_keys;
};

} // namespace orvi::test
