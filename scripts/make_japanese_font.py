#!/usr/bin/python3
"""Writes the Japanese face of a CJK font collection as a single OpenType font, cut down
to the characters the program can show: kana, punctuation, Latin/Greek/Cyrillic the face
carries, and every character of the given word lists (the recognition model's character
list, the dictionary). The vertical forms and metrics stay, since vertical writing reads them.

usage: make_japanese_font.py [--cache DIR] COLLECTION FACE_INDEX OUT [TEXT_FILE...]

--cache DIR keeps the result in DIR under a hash of everything it is made from (this script,
fontTools' version, the collection, the face, the word lists) and copies it from there when
asked again with the same inputs: builds of the same checkout (the plain one and the sanitized
one of a test run) cut the face once.
"""
import hashlib
import os
import shutil
import sys
import tempfile

import fontTools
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


def inputs_hash(collection, face, text_files):
    digest = hashlib.sha256()
    digest.update(fontTools.version.encode())
    digest.update(str(face).encode())
    for path in [os.path.abspath(__file__), collection] + text_files:
        with open(path, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                digest.update(block)
        digest.update(b"\0")
    return digest.hexdigest()


def copy_atomically(source, target):
    """Copies through a temporary file beside the target, so no reader sees half a font."""
    folder = os.path.dirname(os.path.abspath(target))
    handle, temporary = tempfile.mkstemp(dir=folder, prefix=".font-")
    os.close(handle)
    try:
        # mkstemp's file is private; the font gets the mode any new file gets.
        mask = os.umask(0)
        os.umask(mask)
        os.chmod(temporary, 0o666 & ~mask)
        shutil.copyfile(source, temporary)
        os.replace(temporary, target)
    except BaseException:
        os.unlink(temporary)
        raise


def main(argv):
    cache = None
    if len(argv) > 2 and argv[1] == "--cache":
        cache = argv[2]
        argv = argv[:1] + argv[3:]
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    collection, face, out = argv[1], int(argv[2]), argv[3]
    if cache:
        os.makedirs(cache, exist_ok=True)
        kept = os.path.join(cache, "japanese-" + inputs_hash(collection, face, argv[4:]) + ".otf")
        if os.path.exists(kept):
            copy_atomically(kept, out)
            return 0
    subset(collection, face, out, argv[4:])
    if cache:
        copy_atomically(out, kept)
    return 0


def subset(collection, face, out, text_files):
    font = TTCollection(collection).fonts[face]
    wanted = set()
    for first, last in KEEP_BLOCKS:
        wanted.update(range(first, last + 1))
    for path in text_files:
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


if __name__ == "__main__":
    sys.exit(main(sys.argv))
