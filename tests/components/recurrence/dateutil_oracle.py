"""Expands rules with python-dateutil for the recurrence oracle test.

Reads a JSON list of {"rule", "start", "limit"} from stdin and writes a JSON
list with, for each entry, the first `limit` occurrences as
"YYYY-MM-DDTHH:MM:SS" texts (or {"error": text} when dateutil refuses it).

Our expansion is on floating wall-clock values, so UNTIL is handed to dateutil
without its "Z": both sides then compare the same wall-clock fields.
"""

import itertools
import json
import re
import sys
from datetime import datetime

from dateutil.rrule import rrulestr


def expand(entry):
    rule = entry["rule"]
    if rule.upper().startswith("RRULE:"):
        rule = rule[len("RRULE:"):]
    rule = re.sub(r"(UNTIL=[0-9T]+)Z", r"\1", rule)
    start = datetime.strptime(entry["start"], "%Y%m%dT%H%M%S")
    try:
        occurrences = rrulestr(rule, dtstart=start)
        return [d.isoformat() for d in itertools.islice(occurrences, entry["limit"])]
    except Exception as error:  # the test reports it for that row
        return {"error": str(error)}


def main():
    entries = json.load(sys.stdin)
    json.dump([expand(e) for e in entries], sys.stdout)


if __name__ == "__main__":
    main()
