#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Deals the entries of whole kind files into dev/ and heldout/: the 1st,
# 3rd, 5th... entry of each file to dev, the 2nd, 4th... to heldout, order
# kept. A new kind is written whole elsewhere and dealt here once:
#
#   deal.py KIND.txt...      (writes dev/KIND.txt and heldout/KIND.txt)
import os
import sys

SEPARATOR = "\n%%\n"

here = os.path.dirname(os.path.abspath(__file__))
for path in sys.argv[1:]:
    with open(path, encoding="utf-8") as f:
        entries = f.read().rstrip("\n").split(SEPARATOR)
    name = os.path.basename(path)
    for index, folder in enumerate(("dev", "heldout")):
        os.makedirs(os.path.join(here, folder), exist_ok=True)
        with open(os.path.join(here, folder, name), "w", encoding="utf-8") as f:
            f.write(SEPARATOR.join(entries[index::2]) + "\n")
