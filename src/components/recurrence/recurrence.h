#pragma once

// Everything a user of the recurrence library needs, in one include.
#include "components/recurrence/civil_date_time.h"
#include "components/recurrence/content_line.h"
#include "components/recurrence/date_week_ordinal_x.h"
#include "components/recurrence/frequency.h"
#include "components/recurrence/iso_week.h"
#include "components/recurrence/recurrence_expansion.h"
#include "components/recurrence/recurrence_instances.h"
#include "components/recurrence/recurrence_rule.h"
#include "components/recurrence/rule_sentence_writer.h"
#include "components/recurrence/rule_text_codec.h"
#include "components/recurrence/rule_wording.h"
#include "components/recurrence/weekday_rule_entry.h"
