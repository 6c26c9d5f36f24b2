#pragma once
// The operating-system family, as the print command asks for it before it offers the print dialog.
namespace orvi {

inline constexpr int kPlatformWin9x = 1;
inline constexpr int kPlatformNt = 2;

// The family of the running system. Every desktop this program is built for has a full print
// system with a print dialog, which is what the NT family stands for.
[[nodiscard]] int platformId();

} // namespace orvi
