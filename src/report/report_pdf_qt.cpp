// The PDF of the commissioning report: see report_pdf_qt.h.
#include "report/report_pdf_qt.h"

#include <QBuffer>
#include <QFont>
#include <QByteArray>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include <string_view>

#include "common/atomic_file.h"

namespace gatecraft::report {

QByteArray report_pdf(const CommissioningReport& report) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(QString::fromStdString(report.title));
        writer.setCreator(QStringLiteral("Gatecraft"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        // QTextDocument::print keeps 2 cm free on every side itself (and puts
        // the page number there).
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        writer.setResolution(300);
        QTextDocument document;
        // No ligatures: "fi" stays two letters, so a reader of the PDF (a
        // search, pdftotext) finds the words and the digests as written.
        QFont font = document.defaultFont();
        font.setPointSize(8);
        font.setStyleStrategy(QFont::PreferNoShaping);
        document.setDefaultFont(font);
        document.setHtml(QString::fromStdString(report_html(report)));
        // print() lays the document out on the writer's pages: a table that
        // does not fit goes on, its <thead> rows repeated at each page top.
        document.print(&writer);
    }
    buffer.close();
    return bytes;
}

void write_report_pdf(const CommissioningReport& report, const std::filesystem::path& file) {
    const QByteArray bytes = report_pdf(report);
    write_file_atomically(file, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

}  // namespace gatecraft::report
