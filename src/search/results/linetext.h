#pragma once
// Store text as the command line prints it. Titles, paths, snippets and book names come
// from the store and may hold anything; printed raw, an escape sequence in a title would
// retitle or clear the terminal, and a line break would split one record over two lines.
//
// The rule for text output, one record a line with tab-separated fields: every control
// character, and every byte that is not UTF-8, is printed as U+FFFD (�); everything else
// is printed as stored. The controls are
//   C0     U+0000–U+001F (tab, line feed and carriage return included) and U+007F
//   C1     U+0080–U+009F
//   bidi   U+061C, U+200E, U+200F, U+202A–U+202E, U+2066–U+2069
//   lines  U+2028, U+2029 (read as line ends by some tools)
// Nothing is escaped with a backslash, so a backslash stays a backslash: the stored paths
// (books\shang\1.htm) print as they are and can be given back to --scope. A U+FFFD in the
// output is either one of the characters above or a U+FFFD in the store; which one cannot
// be told, and no record needs to.
//
//   lineText("傷寒論 卷一")              -> "傷寒論 卷一"          (unchanged)
//   lineText("a\\b.htm")                 -> "a\\b.htm"             (a backslash is kept)
//   lineText("\x1b]0;x\x07\x1b[2J甲")     -> "�]0;x��[2J甲"
//   lineText("一\n二\r三\t四")            -> "一�二�三�四"
//   lineText("\x7f \u009b \u202e")       -> "� � �"
//   lineText("\xe6\x97 甲")              -> "� 甲"                 (a cut character: one � a byte)
//
// The record body of `orlemis show` is a document of many lines: there only the controls
// that act on a terminal are replaced, tab, line feed and carriage return kept.
//   withoutTerminalControls("<p>\x1b[2J甲\u202e</p>\r\n") -> "<p>�[2J甲�</p>\r\n"

#include <QByteArray>
#include <QString>

#include <string_view>

namespace orlemis::search {

// Whether `c` is one of the controls above (tab, line feed and carriage return included).
bool isLineControl(char32_t c);

// `utf8` by the rule above, appended to `out`.
void appendLineText(QByteArray& out, std::string_view utf8);
QByteArray lineText(std::string_view utf8);
QString lineText(const QString& text);

// The same with tab, line feed and carriage return kept.
QString withoutTerminalControls(QString text);

}  // namespace orlemis::search
