#!/usr/bin/env python3
"""Writes the shader files of the main package that are variants of one
another from one family source each, so that a fix made in a family reaches
every file made from it.

    shadergen.py --out DIR [--sources DIR] FAMILY...

A family source is GLSL with a few lines of its own, each starting in the
first column with "%":

    %variant planet_colors.frag tess pass=colors title="The colours channel"

names one file written from the family and the settings it is made with: a
bare word is set to "1", word=value to the value (quoted with " where it
holds blanks). Every variant also has "name", the file name without its
stage extension.

    %if EXPR / %elif EXPR / %else / %endif

keep or drop the lines between them (they nest). EXPR is made of words
(true when the variant sets them, to anything but "0"), word==value,
word!=value, "not", "and", "or" and parentheses.

    %{word}

anywhere in a kept line stands for the variant's value of the word. A line
starting with "%%" is a note on the family itself and is not copied.

Any other line is copied as it stands, so a variant's "#version" line, its
"#ifdef GL_ES" and the GLSL 1.20 words the program rewrites per context stay
exactly as they were written.

--sources names the folder of hand-written shader files: a variant with the
name of one of them is refused, since the package would then hold two
members of that name. On a fault the tool names the family, its line and
what is wrong on standard error and exits with status 1.
"""
import argparse
import os
import re
import shlex
import sys


class FamilyError(Exception):
    pass


TOKEN = re.compile(r"\s*(\(|\)|==|!=|[A-Za-z_][A-Za-z0-9_]*|\"[^\"]*\"|[^\s()=!]+)")


def tokenize(expr):
    tokens = []
    at = 0
    expr = expr.rstrip()
    while at < len(expr):
        m = TOKEN.match(expr, at)
        if not m:
            raise FamilyError("cannot read the condition at \"%s\"" % expr[at:].strip())
        tokens.append(m.group(1))
        at = m.end()
    return tokens


def evaluate(expr, settings):
    """The truth of a %if condition for a variant's settings."""
    tokens = tokenize(expr)
    if not tokens:
        raise FamilyError("a condition is empty")
    pos = [0]

    def peek():
        return tokens[pos[0]] if pos[0] < len(tokens) else None

    def take():
        t = peek()
        if t is None:
            raise FamilyError("the condition \"%s\" ends too early" % expr.strip())
        pos[0] += 1
        return t

    def word(t):
        if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", t) or t in ("and", "or", "not"):
            raise FamilyError("\"%s\" is not a setting's name in \"%s\"" % (t, expr.strip()))
        return t

    def primary():
        t = take()
        if t == "(":
            value = either()
            if take() != ")":
                raise FamilyError("a parenthesis is not closed in \"%s\"" % expr.strip())
            return value
        if t == "not":
            return not primary()
        name = word(t)
        if peek() in ("==", "!="):
            op = take()
            other = take().strip('"')
            same = settings.get(name) == other
            return same if op == "==" else not same
        return settings.get(name, "0") != "0"

    def both():
        value = primary()
        while peek() == "and":
            take()
            value = primary() and value
        return value

    def either():
        value = both()
        while peek() == "or":
            take()
            value = both() or value
        return value

    value = either()
    if peek() is not None:
        raise FamilyError("\"%s\" is left over in \"%s\"" % (peek(), expr.strip()))
    return value


SUBSTITUTE = re.compile(r"%\{([^}]*)\}")


def substitute(line, settings):
    def value(m):
        key = m.group(1)
        if key not in settings:
            raise FamilyError("%%{%s} is not set for this variant" % key)
        return settings[key]

    return SUBSTITUTE.sub(value, line)


def parse_variants(lines):
    variants = []
    for number, line in enumerate(lines, 1):
        if not line.startswith("%variant"):
            continue
        try:
            words = shlex.split(line[len("%variant"):])
        except ValueError as e:
            raise FamilyError("line %d: %s" % (number, e))
        if not words:
            raise FamilyError("line %d: %%variant names no file" % number)
        file = words[0]
        if "/" in file or "." not in file:
            raise FamilyError("line %d: \"%s\" is not a shader file name" % (number, file))
        settings = {"name": file.rsplit(".", 1)[0]}
        for w in words[1:]:
            key, _, value = w.partition("=")
            if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", key):
                raise FamilyError("line %d: \"%s\" is not a setting's name" % (number, key))
            settings[key] = value if "=" in w else "1"
        variants.append((file, settings))
    return variants


def expand(lines, settings):
    """The text of one variant: the kept lines, directives dropped."""
    out = []
    # One entry per open %if: (this branch keeps, a branch was taken, the
    # enclosing block keeps, line of the %if).
    stack = []
    keeping = True
    for number, line in enumerate(lines, 1):
        try:
            if line.startswith("%%"):
                continue
            if not line.startswith("%"):
                if keeping:
                    out.append(substitute(line, settings))
                continue
            directive, _, rest = line.rstrip("\n").partition(" ")
            if directive == "%variant":
                continue
            if directive == "%if":
                taken = keeping and evaluate(rest, settings)
                stack.append([taken, taken, keeping, number])
                keeping = taken
            elif directive == "%elif":
                if not stack:
                    raise FamilyError("%elif without %if")
                top = stack[-1]
                taken = top[2] and not top[1] and evaluate(rest, settings)
                top[0] = taken
                top[1] = top[1] or taken
                keeping = taken
            elif directive == "%else":
                if not stack:
                    raise FamilyError("%else without %if")
                top = stack[-1]
                keeping = top[2] and not top[1]
                top[1] = True
            elif directive == "%endif":
                if not stack:
                    raise FamilyError("%endif without %if")
                keeping = stack.pop()[2]
            else:
                raise FamilyError("unknown directive \"%s\"" % directive)
        except FamilyError as e:
            raise FamilyError("line %d: %s" % (number, e))
    if stack:
        raise FamilyError("line %d: %%if without %%endif" % stack[-1][3])
    return "".join(out)


def write(path, text):
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", required=True, help="the folder the variants are written to")
    parser.add_argument("--sources", help="the folder of hand-written shader files a variant may not shadow")
    parser.add_argument("families", nargs="+", help="family source files")
    args = parser.parse_args()
    taken = {}
    hand_written = set(os.listdir(args.sources)) if args.sources else set()
    results = []
    for family in args.families:
        try:
            with open(family, encoding="utf-8", newline="") as f:
                lines = f.read().splitlines(keepends=True)
            variants = parse_variants(lines)
            if not variants:
                raise FamilyError("no %variant line")
            for file, settings in variants:
                if file in taken:
                    raise FamilyError("%s is already made by %s" % (file, taken[file]))
                if file in hand_written:
                    raise FamilyError("%s is also a hand-written file in %s" % (file, args.sources))
                taken[file] = family
                try:
                    results.append((file, expand(lines, settings)))
                except FamilyError as e:
                    raise FamilyError("variant %s, %s" % (file, e))
        except (FamilyError, OSError) as e:
            sys.stderr.write("shadergen: %s: %s\n" % (family, e))
            return 1
    os.makedirs(args.out, exist_ok=True)
    for file, text in results:
        write(os.path.join(args.out, file), text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
