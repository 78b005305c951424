#!/usr/bin/env python3
"""Generates the runtime's built-in error table from resources/errors.xml.

Usage: gen_error_list.py ERRORS_XML OUTPUT_CPP

Every Error element under the ErrorList root becomes one (id, template) pair,
in the file's order. The output defines g_mrvErrorIds, g_mrvErrorTexts and
g_mrvErrorCount. Fails (exit 1) on a malformed file, an Error without Name or
a duplicated id, so a broken list never reaches the runtime."""
import os
import sys
import xml.etree.ElementTree as ET


def literal(text):
    out = ['u"']
    for ch in text:
        cp = ord(ch)
        if ch == '\\':
            out.append('\\\\')
        elif ch == '"':
            out.append('\\"')
        elif ch == '\n':
            out.append('\\n')
        elif ch == '\t':
            out.append('\\t')
        elif ch == '\r':
            out.append('\\r')
        elif 0x20 <= cp < 0x7F and ch != '?':
            out.append(ch)
        elif cp <= 0xFFFF:
            out.append('\\u%04X' % cp)
        else:
            out.append('\\U%08X' % cp)
    out.append('"')
    return ''.join(out)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 1
    source, target = argv[1], argv[2]
    try:
        root = ET.parse(source).getroot()
    except ET.ParseError as e:
        sys.stderr.write(f"{source}: {e}\n")
        return 1
    if root.tag != 'ErrorList':
        sys.stderr.write(f"{source}: root element is {root.tag}, not ErrorList\n")
        return 1
    rows, seen = [], set()
    for node in root.iter('Error'):
        name = node.get('Name')
        if not name:
            sys.stderr.write(f"{source}: an Error element has no Name\n")
            return 1
        if name.upper() in seen:
            sys.stderr.write(f"{source}: {name} is listed twice\n")
            return 1
        seen.add(name.upper())
        rows.append((name, node.text or ''))
    lines = [
        '// Generated from resources/errors.xml by tools/gen_error_list.py. Do not edit.',
        '',
        'extern const char16_t* const g_mrvErrorIds[];',
        'extern const char16_t* const g_mrvErrorTexts[];',
        'extern const unsigned g_mrvErrorCount;',
        '',
        'const char16_t* const g_mrvErrorIds[] = {',
    ]
    lines += [f'    {literal(name)},' for name, _ in rows]
    lines += ['    nullptr,', '};', '', 'const char16_t* const g_mrvErrorTexts[] = {']
    lines += [f'    {literal(text)},' for _, text in rows]
    lines += ['    nullptr,', '};', '', f'const unsigned g_mrvErrorCount = {len(rows)};', '']
    tmp = target + '.tmp'
    with open(tmp, 'w', encoding='ascii') as f:
        f.write('\n'.join(lines))
    os.replace(tmp, target)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
