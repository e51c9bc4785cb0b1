#!/usr/bin/python3
"""Writes the Japanese face of a CJK font collection as a single OpenType font, cut down
to the characters the program can show: kana, punctuation, Latin/Greek/Cyrillic the face
carries, and every character of the given word lists (the recognition model's character
list, the dictionary). The vertical forms and metrics stay, since vertical writing reads them.

usage: make_japanese_font.py COLLECTION FACE_INDEX OUT [TEXT_FILE...]
"""
import sys

from fontTools.subset import Options, Subsetter
from fontTools.ttLib import TTCollection

# Blocks kept whole: whatever Japanese text may hold besides the listed words.
KEEP_BLOCKS = [
    (0x0020, 0x024F),  # Latin
    (0x0370, 0x03FF),  # Greek
    (0x0400, 0x04FF),  # Cyrillic
    (0x2000, 0x206F),  # general punctuation
    (0x2100, 0x22FF),  # letterlike symbols, arrows, maths
    (0x2460, 0x27BF),  # enclosed numbers, boxes, shapes, dingbats
    (0x2E80, 0x2FDF),  # radicals
    (0x3000, 0x30FF),  # CJK punctuation, hiragana, katakana
    (0x3190, 0x31FF),  # kanbun, katakana extensions
    (0x3200, 0x33FF),  # enclosed and compatibility CJK
    (0x4E00, 0x4FFF),  # the most frequent first row of ideographs
    (0xFE30, 0xFE4F),  # vertical compatibility forms
    (0xFF00, 0xFFEF),  # full- and half-width forms
]


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    collection, face, out = argv[1], int(argv[2]), argv[3]
    font = TTCollection(collection).fonts[face]
    wanted = set()
    for first, last in KEEP_BLOCKS:
        wanted.update(range(first, last + 1))
    for path in argv[4:]:
        with open(path, encoding="utf-8", errors="ignore") as f:
            wanted.update(ord(ch) for ch in f.read())
    available = set(font.getBestCmap().keys())
    options = Options()
    options.layout_features = ["*"]
    options.layout_scripts = ["*"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.glyph_names = False
    options.hinting = True
    options.drop_tables = [t for t in options.drop_tables if t not in ("VORG",)]
    subsetter = Subsetter(options)
    subsetter.populate(unicodes=sorted(wanted & available))
    subsetter.subset(font)
    font.save(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
