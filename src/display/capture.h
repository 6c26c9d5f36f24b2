#pragma once
// Turns a frame with three echoes into a reading of the readings grid once the scan has been
// steady, and stops the scan when the rows are full.
#include <QString>

namespace orvi {

class MainForm;
class EchoDetector;

void captureReading(MainForm& form, const EchoDetector& detector, const QString& traceCsv);

} // namespace orvi
