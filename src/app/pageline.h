#pragma once
// The one-line form of a page that the headless run and the search command print:
//   2026-12-12 18:31:03  PAGE ch1   2426997  B    Pocsag  x3  FIRE ALARM - 12 HIGH STREET
// ("x3" only for a page heard three times). Texts from the air may carry terminal escapes:
// they are shown, never obeyed.

#include <QString>

namespace tarvex {

class TVelMessage;

// kind: "PAGE", "HIT " (with the filter's name) or "REPEAT".
QString PageLine(const TVelMessage& message, const QString& kind,
                 const QString& filterName = QString());
QString Printable(const QString& text);

} // namespace tarvex
