#pragma once
// What every fuzz target shares: the entry points libFuzzer calls, and a check that stops the
// run with a message when a property of the code under test does not hold. A failed check is a
// finding just like a sanitizer report, so it must abort in every build (no Q_ASSERT).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

#define FUZZ_CHECK(cond)                                                                                     \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                    \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

namespace fuzz {
// Reads bytes off the front of the input; past the end it yields zeros.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    std::uint16_t word() { return std::uint16_t(byte() | (byte() << 8)); }
    // Up to n bytes (fewer at the end of the input).
    std::size_t take(std::size_t n, const std::uint8_t** out) {
        *out = m_data + m_pos;
        const std::size_t k = n < m_size - m_pos ? n : m_size - m_pos;
        m_pos += k;
        return k;
    }
    [[nodiscard]] const std::uint8_t* rest() const { return m_data + m_pos; }
    [[nodiscard]] std::size_t left() const { return m_size - m_pos; }

  private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};
} // namespace fuzz
