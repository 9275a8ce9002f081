#!/usr/bin/env python3
"""What a plain Python script spends on one thread-list page: decode the UTF-8
body, find every last replier with one regular expression (both colon forms)
and keep the names in a set. Prints microseconds per page (the best of five
runs of a timed loop).

    python_reference.py PAGE
"""
import re
import sys
import timeit

LAST_REPLIER = re.compile(r'最后回复人(?:：|:\s*)([^"]*?)\s*"')


def one_page(body):
    text = body.decode("utf-8", errors="replace")
    return set(LAST_REPLIER.findall(text))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: python_reference.py PAGE")
    with open(sys.argv[1], "rb") as page:
        body = page.read()
    names = one_page(body)
    if not names:
        sys.exit("no last replier on the page")
    timer = timeit.Timer(lambda: one_page(body))
    loops, _ = timer.autorange()
    best = min(timer.repeat(repeat=5, number=loops)) / loops
    print(f"{best * 1e6:.1f}")


if __name__ == "__main__":
    main()
