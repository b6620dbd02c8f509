// The commissioning report as a PDF: its HTML laid out on A4 pages by Qt's
// text document (tables break across pages with their header rows repeated,
// the pages numbered), written through QPdfWriter. No dependency beyond Qt.
#pragma once

#include <QByteArray>

#include <filesystem>

#include "report/commissioning_report.h"

namespace gatecraft::report {

// The PDF's bytes.
QByteArray report_pdf(const CommissioningReport& report);

// Writes the PDF to `file`, replacing it atomically. Throws gatecraft::Error
// naming the file when it cannot be written.
void write_report_pdf(const CommissioningReport& report, const std::filesystem::path& file);

}  // namespace gatecraft::report
