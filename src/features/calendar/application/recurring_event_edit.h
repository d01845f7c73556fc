#pragma once

// The arithmetic of a change to one occurrence of a repeating event, as
// plain functions: which occurrence id to use, how the rule follows a moved
// occurrence, where a series ends when it is split, and how a series moves
// when one occurrence is dragged by whole days.

#include "components/recurrence/recurrence_rule.h"
#include "features/calendar/domain/event_entity.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zarizo::recurring_event_edit {

// Google's id of one occurrence of a series: the series id, "_", and the
// planned start in UTC as yyyyMMddTHHmmssZ ("abc_20250107T093000Z").
QString googleOccurrenceId(const QString &seriesId, const QDateTime &plannedStart);

// The id the placeholder of an edited occurrence takes: an occurrence keeps
// its own id; a series event gives the id of its occurrence planned at the
// event's original start, else at shownStart.
QString occurrenceId(const EventEntity &acted, const QDateTime &shownStart);

// The rule cut so that the series stops before occurrenceStart: a COUNT rule
// keeps its form with the number of earlier occurrences; any other gets
// UNTIL at the last earlier occurrence (UTC). Nothing when no occurrence
// comes before occurrenceStart (the series must go as a whole).
std::optional<RecurrenceRule> truncatedRule(const RecurrenceRule &rule, const QDateTime &seriesStart,
                                            const QDateTime &occurrenceStart);

// The rule of the part split off at occurrenceStart, when the user left the
// series' rule as it was: a COUNT series hands on only the occurrences the
// kept part does not hold, so the two parts together hold as many as the
// series did. Any other rule is given back unchanged (an UNTIL already ends
// where the series ended).
RecurrenceRule followingRule(const RecurrenceRule &following, const RecurrenceRule &series,
                             const QDateTime &seriesStart, const QDateTime &occurrenceStart);

// seriesTime moved by as many calendar days as shownTime's date lies before
// newTime's, at newTime's wall-clock hour and minute, with the zone offset
// of the resulting date: a series dragged across a daylight-saving change
// keeps the time of day the user dropped it at.
QDateTime shiftedByDays(const QDateTime &seriesTime, const QDateTime &shownTime, const QDateTime &newTime);

} // namespace zarizo::recurring_event_edit

namespace zarizo::event_fields {
// The provider-neutral texts of an event, read from its payload: Google
// summary / description / location / hangoutLink / iCalUID, Graph subject /
// bodyPreview / location name / online meeting join address / iCalUId.
std::optional<QString> title(const EventEntity &event);
std::optional<QString> description(const EventEntity &event);
std::optional<QString> location(const EventEntity &event);
std::optional<QString> conferenceLink(const EventEntity &event);
std::optional<QString> iCalUID(const EventEntity &event);
// Google: the start's zone, else the end's; Graph: the original start zone,
// else the original end zone.
std::optional<QString> timeZone(const EventEntity &event);
// The event's repeat rule; nothing without one or when it does not read.
std::optional<RecurrenceRule> rule(const EventEntity &event);
} // namespace zarizo::event_fields
