/*
 * Keeps the keys a test seeds in a map whose key is the root's number and the lowercased path, so
 * a lookup ignores case. The constructor installs the object as the program-wide registry and the
 * destructor clears it again, so only one object should live at a time.
 */
#include "support/memoryregistry.h"

namespace orvi::test {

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
    // operator[] alone creates the key with no values, so openKey finds it and returns an empty
    // value list rather than null.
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
    // Counts every attempt, found or not, so a test can check how often the code under test went
    // to the registry.
    ++openCount;
    const auto it = m_keys.constFind(id(root, path));
    // An unseeded path gives null, which callers read as a missing key.
    if (it == m_keys.constEnd()) return nullptr;
    return std::make_unique<ValueListKey>(*it);
}

} // namespace orvi::test
