#pragma once

#include <QLocale>

namespace pm::platform {

// The toolkit's own texts (a text field's context menu, a scroll bar's) in the interface
// language: Qt's translation of its base module, where the system has one for that language.
// Application-wide, one language at a time.
class ToolkitTexts {
  public:
    // From now on the toolkit speaks `locale`'s language in place of the one set before; in
    // English where the system has no translation for it. Whether a translation is in use.
    static bool use(const QLocale& locale);
    // The locale last given to use(); C before the first.
    static QLocale current();
};

}  // namespace pm::platform
