// report-html <style sheet> <XML report> <HTML file>: Lossdesk's HTML report path as a program of
// its own, so that the report benchmark can measure its largest resident set as it does
// xsltproc's.
#include <cstdio>

#include "AppError.h"
#include "report/ReportHtml.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: report-html <style sheet> <XML report> <HTML file>\n");
        return 2;
    }
    try {
        lossdesk::WriteHtmlReport(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                                  QString::fromLocal8Bit(argv[3]));
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
