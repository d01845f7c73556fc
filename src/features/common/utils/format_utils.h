#pragma once

#include <QString>

#include <chrono>
#include <optional>

class QDateTime;

namespace zarizo::Utils {

// "15 minutes", "1 hour", "1 hour 30 minutes", "2 hours" for the durations
// the pickers offer (15, 30, 45, 60, 90, 120); empty for any other value.
QString getTimeString(int minutes);

// A clock label for media players: "0:05", "1:05", "10:05", "1:00:05".
// Whole days are dropped.
QString durtaionFormatter(std::chrono::milliseconds duration);

// Short labels for counts and amounts: "999", "42.5", "1.0K", "1.5M". Values
// that round up into the next unit take that unit (999999 gives "1.0M").
// Negative values are written out in full; a value that is not a finite
// number gives "0".
QString numberFormatter(double value);

// "st", "nd", "rd" or "th" for a day of the month; throws
// std::invalid_argument("Invalid day of the month") outside 1..31.
QString getOrdinalSuffix(int day);

// One line of text: every run of white space (zero-width and no-break
// spaces included) becomes one blank, and the ends are trimmed.
QString textTrimmer(const std::optional<QString> &text);

// The link without "https://", "http://" and "www." (anywhere in it).
QString getRootDomainFromUrl(const QString &url);

// The name of a task colour ("Red", "Deep Orange", ...), or empty for
// nothing, a colour that is not one of the task colours, or a text that is
// not a hexadecimal colour.
QString getColorString(const std::optional<QString> &colorHex);

// A new client-chosen calendar event id: the current time in milliseconds
// followed by a random number below 99999, digits only.
QString generateBase32HexStringFromTimestamp();

// A Google Calendar repeat rule completed with the parts our rule parser
// needs: monthly and yearly rules get the start's day (and month), and a
// monthly "BYDAY=2MO" becomes "BYDAY=MO;BYSETPOS=2".
QString fromGoogleRRule(const QString &rule, const QDateTime &start);

} // namespace zarizo::Utils
