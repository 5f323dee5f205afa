#!/usr/bin/python3
"""An output module of speech-dispatcher that speaks into a file: each utterance, as the
screen reader sent it, is appended to the file as a line (a text of several lines gives
several). Texts come as SSML, whose marks are dropped; a character or a key comes as
itself ("space" for a blank).

Usage (by speech-dispatcher): speech_to_file.py CONFIG, where CONFIG holds the line
    SpokenFile "PATH"

It speaks the output modules' protocol on its standard input and output: a command a
line, a message's lines up to a line holding ".", answers with codes; each message is
reported begun and ended at once, since nothing is played.

The test's own module rather than speech-dispatcher's generic one, which writes the
characters and keys that Orca sends alone (the unit "%" of an edit box, say) as
garbage in speech-dispatcher 0.12 (Debian 13).
"""

import html
import re
import sys

VOICES = (("ru", "ru"), ("en", "en"))


def spoken_file(config):
    with open(config, encoding="utf-8") as f:
        for line in f:
            m = re.match(r'\s*SpokenFile\s+"(.*)"\s*$', line)
            if m:
                return m.group(1)
    sys.exit("speech_to_file: no SpokenFile in %s" % config)


def answer(*lines):
    sys.stdout.write("".join(line + "\n" for line in lines))
    sys.stdout.flush()


def read_until_dot():
    lines = []
    for line in sys.stdin:
        if line == ".\n":
            break
        lines.append(line[1:] if line.startswith(".") else line)
    return "".join(lines)


def plain(ssml):
    """The text of an SSML message: its tags dropped, its entities read."""
    return html.unescape(re.sub(r"<[^>]*>", "", ssml))


def main():
    path = spoken_file(sys.argv[1])
    for line in sys.stdin:
        command = line.rstrip("\n")
        if command in ("SPEAK", "CHAR", "KEY", "SOUND_ICON"):
            answer("202 OK RECEIVING MESSAGE")
            data = read_until_dot()
            if data.endswith("\n"):
                data = data[:-1]
            if command == "SPEAK":
                text = plain(data)
            elif command == "SOUND_ICON":
                text = None
            else:
                text = " " if data == "space" else data
            if text is not None and text != "":
                with open(path, "a", encoding="utf-8") as f:
                    f.write(text + "\n")
            answer("200 OK SPEAKING", "701 BEGIN", "702 END")
        elif command in ("SET", "AUDIO", "LOGLEVEL"):
            kind = {"SET": "", "AUDIO": "AUDIO ", "LOGLEVEL": "LOGLEVEL "}[command]
            answer("%s OK RECEIVING %sSETTINGS" % ("203" if command == "SET" else "207", kind))
            read_until_dot()
            answer({"SET": "203 OK SETTINGS RECEIVED", "AUDIO": "203 OK AUDIO INITIALIZED",
                    "LOGLEVEL": "203 OK LOGLEVEL SET"}[command])
        elif command == "INIT":
            answer("299-speaking into %s" % path, "299 OK LOADED SUCCESSFULLY")
        elif command.startswith("LIST VOICES"):
            answer(*["200-%s\t%s\tnone" % voice for voice in VOICES], "200 OK VOICE LIST SENT")
        elif command.startswith("DEBUG"):
            answer("200 OK DEBUGGING %s" % (command.split() + ["OFF"])[1])
        elif command in ("STOP", "PAUSE"):
            pass  # nothing is ever playing
        elif command == "QUIT":
            answer("210 OK QUIT")
            return
        else:
            answer("300 ERR UNKNOWN COMMAND")


if __name__ == "__main__":
    main()
