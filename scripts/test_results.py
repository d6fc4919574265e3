#!/usr/bin/env python3
"""The results in a JUnit XML file of ctest (--output-junit) or GoogleTest (--gtest_output=xml).

Prints "PASSED FAILED SKIPPED" on the first line, then one line "skipped: NAME: why" for each
skipped test and, for each failed test, "failed: NAME" followed by the end of its output.
"""
import sys
import xml.etree.ElementTree as ET


def skip_reason(case):
    """Why a test was skipped: GoogleTest's message, or the line after "Skipped" in its output."""
    skipped = case.find("skipped")
    message = skipped.get("message", "") if skipped is not None else ""
    lines = (case.findtext("system-out") or "").splitlines()
    for i, line in enumerate(lines):
        if line.endswith(": Skipped") and i + 1 < len(lines) and lines[i + 1].strip():
            return lines[i + 1].strip()
    # GoogleTest: "file:line\nreason" (the reason may be empty).
    parts = [p.strip() for p in message.splitlines() if p.strip()]
    if len(parts) > 1:
        return parts[-1]
    if message and message != "SKIP_REGULAR_EXPRESSION_MATCHED":
        return message
    return "no reason given"


def not_run(case):
    """A test that never ran (ctest could not start it, or a fixture it needs failed): a
    failure, not a skip. A test that ran and said it skips is "notrun" too, with the reason."""
    if case.get("status") != "notrun":
        return False
    skipped = case.find("skipped")
    message = skipped.get("message", "") if skipped is not None else ""
    return not (message == "SKIP_REGULAR_EXPRESSION_MATCHED" or message.startswith("SKIP_RETURN_CODE")
                or message == "Disabled")


def main():
    root = ET.parse(sys.argv[1]).getroot()
    passed, failed, skipped = 0, [], []
    for case in root.iter("testcase"):
        name = case.get("name", "?")
        classname = case.get("classname", "")
        if classname and not name.startswith(classname):
            name = classname + "." + name
        if (case.find("failure") is not None or case.find("error") is not None
                or case.get("status") == "fail" or not_run(case)):
            failed.append(case)
        elif (case.find("skipped") is not None or case.get("result") == "skipped"
              or case.get("status") == "disabled"):
            skipped.append((name, skip_reason(case)))
        else:
            passed += 1
        case.set("shown", name)
    print(passed, len(failed), len(skipped))
    for name, why in skipped:
        print(f"skipped: {name}: {why}")
    for case in failed:
        print(f"failed: {case.get('shown')}")
        text = case.findtext("system-out") or ""
        for failure in case.findall("failure"):
            text += "\n" + (failure.get("message") or "") + (failure.text or "")
        for line in text.strip().splitlines()[-30:]:
            print("    " + line)


if __name__ == "__main__":
    main()
