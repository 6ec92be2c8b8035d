#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Writes the shapes' evaluation set: every sentence of sentences.txt put in
# each shape by Python's own encoders, and every look-alike of
# lookalikes.txt, which must come back as it is. The 1st, 3rd, 5th...
# sentence and look-alike go to dev.txt, the 2nd, 4th... to heldout.txt,
# decided before the engine was run on them.
#
# Format: records "kind\x1fgarbled\x1fexpected\x1e", UTF-8.
#
#   garble.py            (writes dev.txt and heldout.txt beside it)
import email.charset
import email.header
import html
import html.entities
import json
import os
import quopri
import urllib.parse

here = os.path.dirname(os.path.abspath(__file__))


def lines(name):
    with open(os.path.join(here, name), encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f if line.strip()]


def encodable(text, codec):
    try:
        text.encode(codec)
        return True
    except UnicodeEncodeError:
        return False


def octal(data):
    # git's quoted file names: bytes outside ASCII as \NNN
    return "".join(chr(b) if b < 0x80 else "\\%03o" % b for b in data)


def python_bytes(data):
    return repr(data)


def named_references(text):
    # what a page's editor writes: the named references of typography, the
    # rest as it is
    out = []
    for c in text:
        name = html.entities.codepoint2name.get(ord(c))
        out.append("&%s;" % name if name and ord(c) > 0x7F and not c.isalpha() else c)
    return "".join(out)


def mime(text, codec, encoding):
    charset = email.charset.Charset(codec)
    charset.header_encoding = encoding
    return email.header.Header(text, charset).encode()


def url_shown(text, codec):
    # In a URL only the letters are shown; everything else stays encoded.
    return "".join(c if c.isalpha() and ord(c) > 0x7F else urllib.parse.quote(c, safe="", encoding=codec)
                   for c in text)


def mojibake(text):
    # UTF-8 shown as Windows-1251; nothing where a byte has no character there
    try:
        return text.encode("utf-8").decode("cp1251")
    except UnicodeDecodeError:
        return None


BASE = "https://example.ru/search?q="

def records(sentence):
    s = sentence
    quote = urllib.parse.quote
    out = [
        ("json \\u", json.dumps(s)[1:-1], s.replace('"', '\\"')),
        ("python bytes utf-8", python_bytes(s.encode("utf-8"))[2:-1], s),
        ("git octal", octal(s.encode("utf-8")), s),
        ("html decimal", s.encode("ascii", "xmlcharrefreplace").decode(), s),
        ("html hex", "".join(c if ord(c) < 0x80 else "&#x%X;" % ord(c) for c in s), s),
        ("mime B utf-8", mime(s, "utf-8", email.charset.BASE64), s),
        ("mime Q utf-8", mime(s, "utf-8", email.charset.QP), s),
        ("quoted-printable utf-8", quopri.encodestring(s.encode("utf-8")).decode(), s),
        ("percent bare utf-8", quote(s), s),
        ("percent url utf-8", BASE + quote(s, safe=""), BASE + url_shown(s, "utf-8")),
    ]
    if mojibake(s) is not None:
        out.append(("html decimal of mojibake", mojibake(s).encode("ascii", "xmlcharrefreplace").decode(), s))
    if any(ord(c) > 0x7F and not c.isalpha() for c in s):
        out.append(("html named", named_references(html.escape(s, quote=False)), s))
    if encodable(s, "cp1251"):
        out += [
            ("python bytes 1251", python_bytes(s.encode("cp1251"))[2:-1], s),
            ("mime B 1251", mime(s, "cp1251", email.charset.BASE64), s),
            ("quoted-printable 1251", quopri.encodestring(s.encode("cp1251")).decode(), s),
            ("percent url 1251", BASE + quote(s, safe="", encoding="cp1251"), BASE + url_shown(s, "cp1251")),
        ]
    if encodable(s, "koi8-r"):
        out.append(("mime Q koi8-r", mime(s, "koi8-r", email.charset.QP), s))
    return out


def write(name, part):
    with open(os.path.join(here, name), "w", encoding="utf-8", newline="") as f:
        for sentence in part[0]:
            for kind, garbled, expected in records(sentence):
                f.write("%s\x1f%s\x1f%s\x1e" % (kind, garbled, expected))
        for text in part[1]:
            f.write("look-alike\x1f%s\x1f%s\x1e" % (text, text))
        for sentence in part[0]:
            f.write("as is\x1f%s\x1f%s\x1e" % (sentence, sentence))


sentences = lines("sentences.txt")
lookalikes = lines("lookalikes.txt")
write("dev.txt", (sentences[0::2], lookalikes[0::2]))
write("heldout.txt", (sentences[1::2], lookalikes[1::2]))
