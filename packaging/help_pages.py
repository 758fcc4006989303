#!/usr/bin/env python3
"""Writes the manual page vellox-sfx(1) and the bash completion from the help
texts of a built vellox-sfx, so that both name exactly the options it takes.

    help_pages.py BUILDER MORE.roff PAGE.1 COMPLETION

BUILDER is run for its help texts (main, build, check), its version and the
code pages it accepts. MORE.roff holds the sections the help texts do not
carry (environment, files, examples, see also) and is appended to the page.
"""
import re
import shlex
import subprocess
import sys

# What the values of an option are, by the names the help text gives them.
# Anything else (TEXT, N, SIZE, KEY=VALUE, ...) is typed, not completed.
VALUE_KINDS = {"FILE": "file", "CERT": "file", "KEY": "file", "LIB": "file", "PACKAGE.exe": "file",
               "FILE.ico": "ico", "DIR": "dir"}
# The option whose value is a code page; the builder names the ones it accepts.
CODE_PAGE_OPTION = "--codepage"


def run(builder, *args):
    done = subprocess.run([builder, *args], capture_output=True, text=True)
    return done.stdout, done.stderr, done.returncode


def help_text(builder, *args):
    out, err, code = run(builder, *args)
    if code != 0 or not out:
        sys.exit(f"help_pages: '{builder} {' '.join(args)}' failed: {err.strip()}")
    return out


def accepted_code_pages(builder):
    """The code pages the builder accepts, read from its refusal of one it does not."""
    _, err, _ = run(builder, "build", CODE_PAGE_OPTION, "1")
    found = re.search(r"use one of ([0-9, to]+)", err)
    if not found:
        sys.exit(f"help_pages: no list of code pages in: {err.strip()}")
    pages = []
    for part in found.group(1).split(","):
        bounds = [int(n) for n in part.split(" to ")]
        pages.extend(range(bounds[0], bounds[-1] + 1))
    return pages


class Item:
    """An entry of an "Options:" or "Commands:" list: its term and its text.
    An option entry's term may name several options, each followed by its
    values: "-o, --output FILE" is one option of two names, "--sign-key URI
    --sign-cert FILE" two options."""

    def __init__(self, term, text):
        self.term, self.text = term, text
        self.options = []
        alias = False
        for token in shlex.split(term) if term.startswith("-") else []:
            if token.startswith("-"):
                name = token.rstrip(",")
                if alias:
                    self.options[-1][0].append(name)
                else:
                    self.options.append(([name], []))
                alias = token.endswith(",")
            else:
                self.options[-1][1].append(token)


def parse_help(text):
    """The help text as (kind, content) blocks: ("usage", [lines]),
    ("list", (heading, [Item])) and ("prose", text)."""
    blocks = []
    for paragraph in text.strip("\n").split("\n\n"):
        lines = paragraph.split("\n")
        if lines[0].startswith("Usage: "):
            blocks.append(("usage", [line[len("Usage: "):].strip() for line in lines]))
        elif lines[0].endswith(":") and len(lines) > 1 and lines[1].startswith("  "):
            items = []
            for line in lines[1:]:
                # An entry starts two columns in; its text goes on further in.
                if line.startswith("   ") and items:
                    items[-1].text += " " + line.strip()
                    continue
                term, _, rest = line.strip().partition("  ")
                items.append(Item(term.strip(), rest.strip()))
            blocks.append(("list", (lines[0][:-1], items)))
        else:
            blocks.append(("prose", " ".join(line.strip() for line in lines)))
    return blocks


def options_of(blocks):
    """The options of a help text's lists, each as (names, values)."""
    return [option for kind, content in blocks if kind == "list" for item in content[1] for option in item.options]


# The manual page.

def roff(text):
    """Plain text as roff: backslashes kept; the dashes of a word that starts
    with one (an option) are minus signs, so that it can be copied."""
    text = text.replace("\\", "\\e")
    text = re.sub(r"(?<!\w)-[\w-]*", lambda word: word.group().replace("-", "\\-"), text)
    return "\\&" + text if text[:1] in (".", "'") else text


def roff_usage(line):
    words = []
    for word in line.split(" "):
        core = word.strip("[]")
        if core.startswith("-") or core in ("vellox-sfx", "build", "check"):
            words.append(word.replace(core, "\\fB" + roff(core) + "\\fR"))
        elif core.isupper() or core.split(".")[0].isupper():
            words.append(word.replace(core, "\\fI" + roff(core) + "\\fR"))
        else:
            words.append(roff(word))
    return " ".join(words)


def roff_term(item):
    """An entry's term: options and commands bold, the values italic."""
    words = []
    for word in item.term.split(" "):
        core = word.rstrip(",")
        style = "\\fB" if core.startswith("-") or not item.options else "\\fI"
        words.append(style + roff(core) + "\\fR" + word[len(core):])
    return " ".join(words)


def man_page(version, main, build, check, more):
    out = [f'.\\" Made by packaging/help_pages.py from the help texts of vellox-sfx {version}; do not edit.',
           f'.TH VELLOX\\-SFX 1 "" "vellox\\-sfx {version}" "User Commands"', ".nh", ".ad l"]
    prose = [content for kind, content in main if kind == "prose"]
    summary = prose[0].rstrip(".")
    out += [".SH NAME", "vellox\\-sfx \\- " + roff(summary[0].lower() + summary[1:])]
    out += [".SH SYNOPSIS"]
    usages = [content for kind, content in main if kind == "usage"][0]
    out += [".br\n".join(roff_usage(line) + "\n" for line in usages).rstrip("\n")]
    out += [".SH DESCRIPTION"]
    exit_codes = []
    for kind, content in main:
        if kind == "prose" and content.startswith("Exit codes:"):
            exit_codes.append(("", content))
        elif kind == "prose":
            out += [".PP", roff(content)]
        elif kind == "list":
            for item in content[1]:
                out += [".TP", roff_term(item), roff(item.text.strip())]
    for command, blocks in (("build", build), ("check", check)):
        out += [".SH " + command.upper()]
        in_options = False
        for kind, content in blocks:
            if kind == "usage":
                out += [".PP", ".br\n".join(roff_usage(line) + "\n" for line in content).rstrip("\n")]
            elif kind == "list":
                out += [".SS " + roff(content[0])]
                in_options = True
                for item in content[1]:
                    out += [".TP", roff_term(item), roff(item.text.strip())]
            elif content.startswith("Exit codes:"):
                exit_codes.append((command, content))
            else:
                if in_options:
                    out += [".SS Details"]
                    in_options = False
                out += [".PP", roff(content)]
    out += [".SH EXIT STATUS"]
    for command, content in exit_codes:
        text = roff(content[len("Exit codes:"):].strip())
        out += [".PP", text] if not command else [".TP", "\\fB" + command + "\\fR", text]
    return "\n".join(out) + "\n" + more


# The bash completion.

def value_kind(option, value):
    if option == CODE_PAGE_OPTION:
        return "codepage"
    return VALUE_KINDS.get(value, "file" if value.startswith("FILE") else "text")


def completion(main, build, check, code_pages):
    commands = [item.term for kind, content in main if kind == "list" for item in content[1]]
    lines = ["# bash completion for vellox-sfx, made by packaging/help_pages.py from its",
             "# help texts; do not edit.",
             "_vellox_sfx() {",
             "    local cur=${COMP_WORDS[COMP_CWORD]} command=${COMP_WORDS[1]} options kind= i j ended=",
             "    local -A values",
             "    [ \"$cur\" = = ] && cur=",
             "    COMPREPLY=()",
             "    if [ \"$COMP_CWORD\" -eq 1 ]; then",
             f"        mapfile -t COMPREPLY < <(compgen -W \"{' '.join(commands)} --help --version\" -- \"$cur\")",
             "        return",
             "    fi",
             "    case $command in"]
    for command, blocks in (("build", build), ("check", check)):
        options = options_of(blocks)
        names = " ".join(name for option_names, _ in options for name in option_names)
        kinds = " ".join(f"[{name}]=\"{' '.join(value_kind(option_names[-1], v) for v in values)}\""
                         for option_names, values in options if values for name in option_names)
        lines += [f"    {command})", f"        options=\"{names}\"", f"        values=({kinds})", "        ;;"]
    lines += ["    *) return ;;",
              "    esac",
              "    # Is the word an option's value? Walk the words before it; \"--name=\"",
              "    # arrives as the words --name and =.",
              "    i=2",
              "    while [ \"$i\" -lt \"$COMP_CWORD\" ]; do",
              "        local word=${COMP_WORDS[i]}",
              "        [ \"$word\" = -- ] && ended=1",
              "        if [ -z \"$ended\" ] && [ -n \"$word\" ] && [ -n \"${values[$word]+set}\" ]; then",
              "            local -a kinds=(${values[$word]})",
              "            j=$((i + 1))",
              "            [ \"${COMP_WORDS[j]}\" = = ] && j=$((j + 1))",
              "            if [ $((COMP_CWORD - j)) -lt ${#kinds[@]} ]; then",
              "                kind=${kinds[COMP_CWORD - j]}",
              "                break",
              "            fi",
              "            i=$((j + ${#kinds[@]}))",
              "            continue",
              "        fi",
              "        i=$((i + 1))",
              "    done",
              "    if [ -z \"$kind\" ] && [ -z \"$ended\" ] && [[ $cur == -* ]]; then",
              "        mapfile -t COMPREPLY < <(compgen -W \"$options\" -- \"$cur\")",
              "        return",
              "    fi",
              "    case ${kind:-file} in",
              "    file) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -f -- \"$cur\") ;;",
              "    dir) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -d -- \"$cur\") ;;",
              "    ico) compopt -o filenames 2>/dev/null",
              "        mapfile -t COMPREPLY < <(compgen -d -- \"$cur\"; compgen -f -X '!*.[iI][cC][oO]' -- \"$cur\") ;;",
              f"    codepage) mapfile -t COMPREPLY < <(compgen -W \"{' '.join(map(str, code_pages))}\" -- \"$cur\") ;;",
              "    esac",
              "}",
              "complete -F _vellox_sfx vellox-sfx",
              ""]
    return "\n".join(lines)


def main():
    builder, more_path, page_path, completion_path = sys.argv[1:5]
    version = help_text(builder, "--version").split()[-1]
    main_help = parse_help(help_text(builder, "--help"))
    build_help = parse_help(help_text(builder, "build", "--help"))
    check_help = parse_help(help_text(builder, "check", "--help"))
    with open(more_path) as more:
        page = man_page(version, main_help, build_help, check_help, more.read())
    with open(page_path, "w") as out:
        out.write(page)
    with open(completion_path, "w") as out:
        out.write(completion(main_help, build_help, check_help, accepted_code_pages(builder)))


if __name__ == "__main__":
    main()
