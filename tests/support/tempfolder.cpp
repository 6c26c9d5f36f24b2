/*
 * Points the program folder at a temporary folder while the object lives, then clears it.
 */
#include "support/tempfolder.h"

#include "common/programfolder.h"

namespace orvi::test {
TempProgramFolder::TempProgramFolder() { setProgramFolder(m_dir.path()); }
TempProgramFolder::~TempProgramFolder() { setProgramFolder(QString()); }
} // namespace orvi::test
