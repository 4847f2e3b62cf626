/*
 * Joins the procedure lines in order; each line already ends in its line feed.
 */
#include "app/ProcedureText.h"

namespace qrd {

std::string BuildProcedureText() {
    std::string text;
    for (std::string_view line : kProcedureLines) text += line;
    return text;
}

}  // namespace qrd
