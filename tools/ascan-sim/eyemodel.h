#pragma once
// What the simulated scanner sees: an eye of a given type and size turned into a 500-sample
// echo trace, and the trace packed into the two-block answer frame.
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace ascansim {

enum class LensKind { Natural, None, Implant };

struct EyeType {
    const char* name;
    int averageVelocity; // m/s; 0 when the operator types it in
    LensKind lens;
    int cataractGrade; // 0 clear .. 3 dense: strength of the echoes inside the lens
    double implantMm;  // implant thickness for the implant types
};

// The nine types in list order.
const std::vector<EyeType>& eyeTypes();
[[nodiscard]] const EyeType* findEyeType(const std::string& name);

struct EyeModel {
    EyeType type;
    double alMm = 23.40;
    double acdMm = 3.10;
    double ltMm = 4.50;
    double velocity = 1544; // m/s
    int jitter = 1;         // +- samples per frame; 0 makes every frame identical
};

inline constexpr int kSamples = 500;
inline constexpr int kFrameBytes = 512;
using Trace = std::array<std::uint8_t, kSamples>;
using Frame = std::array<std::uint8_t, kFrameBytes>;

// Millimetres per sample: the sound goes there and back at a 10 MHz sample rate.
[[nodiscard]] inline double pitchMm(double velocity) {
    return velocity / 20000.0;
}

[[nodiscard]] Trace makeTrace(const EyeModel& eye, std::mt19937& rng);
// statusByte goes to block 1 (3 normally, anything else for a foot-switch press).
[[nodiscard]] Frame makeFrame(const Trace& trace, std::uint8_t statusByte);

[[nodiscard]] std::uint16_t crc16Modbus(const std::uint8_t* data, std::size_t n);

} // namespace ascansim
