#!/usr/bin/python3
"""Reads every .eml of this folder with Python's email package and writes
what it reads, so the C++ test can hold the app's own reading against an
independent one without running Python itself.

    /usr/bin/python3 generate_expected.py

writes expected.json (subject, sender, recipients, body text and files of
each message) and gmail/<name>.json: the Gmail API v1 message resource of
the same message in the "full" format, as Gmail hands it out: the header
values as written (unfolded), each part's content without its transfer
encoding in base64url, and files by attachment id instead of content.

Run it again after adding or changing a message, and commit both outputs.
"""

import base64
import email.utils
import hashlib
import json
import pathlib
import re
from email import message_from_bytes, policy

HERE = pathlib.Path(__file__).resolve().parent


def utf8(text):
    """Raw 8-bit header bytes reach Python as surrogates; Gmail hands them
    out as UTF-8."""
    if text is None:
        return None
    return text.encode('utf-8', 'surrogateescape').decode('utf-8', 'replace')


def is_file(part):
    """What a mail reader offers as a file rather than shows as the body."""
    return (part.get_filename() is not None or part.get_content_disposition() == 'attachment'
            or part.get_content_maintype() != 'text')


def content_bytes(part):
    return part.get_payload(decode=True) or b''


def body_text(part, media_type):
    return (not part.is_multipart() and part.get_content_type() == media_type and not is_file(part)
            and len(content_bytes(part)) > 0)


def collect_text(parts):
    # Of sibling parts the HTML is shown when there is one, the plain text
    # otherwise; a container's own parts follow it, depth first.
    any_html = any(body_text(p, 'text/html') for p in parts)
    out = ''
    for p in parts:
        if body_text(p, 'text/html') or (not any_html and body_text(p, 'text/plain')):
            out += p.get_content()
        if p.is_multipart():
            out += collect_text(p.get_payload())
    return out


def text_of(message):
    if message.is_multipart():
        return collect_text(message.get_payload())
    if message.get_content_maintype() == 'text' and content_bytes(message):
        return message.get_content()
    return ''


def files_of(part, out):
    if part.is_multipart():
        for child in part.get_payload():
            files_of(child, out)
    elif is_file(part):
        cid = (part['content-id'] or '').replace('<', '').replace('>', '').strip()
        out.append({'name': utf8(part.get_filename() or ''), 'cid': cid})


def mailboxes(message, name):
    header = message[name]
    if header is None:
        return []
    return [{'name': utf8(a.display_name), 'address': utf8(a.addr_spec)} for a in header.addresses
            if '@' in a.addr_spec]


def expected_of(message):
    subject = message['subject']
    sender = mailboxes(message, 'from')
    files = []
    for child in (message.get_payload() if message.is_multipart() else []):
        files_of(child, files)
    return {
        'subject': utf8(str(subject)) if subject is not None else None,
        'from': sender[0] if sender else None,
        'to': mailboxes(message, 'to'),
        'cc': mailboxes(message, 'cc'),
        'text': text_of(message),
        'attachments': files,
    }


def unfold(value):
    return re.sub(r'\r?\n(?=[ \t])', '', value).rstrip('\r\n')


def gmail_part(part, part_id, message_id, headers_of=None):
    source = headers_of if headers_of is not None else part
    out = {
        'partId': part_id,
        'mimeType': part.get_content_type(),
        'filename': utf8(part.get_filename() or ''),
        'headers': [{'name': name, 'value': utf8(unfold(value))} for name, value in source.raw_items()],
    }
    if part.is_multipart():
        out['body'] = {'size': 0}
        children = part.get_payload()
        prefix = part_id + '.' if part_id else ''
        if part.get_content_maintype() == 'message':
            # An embedded message is one part holding the message's own
            # headers and body.
            inner = children[0]
            out['parts'] = [gmail_part(inner, prefix + '0', message_id, inner)]
        else:
            out['parts'] = [gmail_part(c, prefix + str(i), message_id) for i, c in enumerate(children)]
        return out
    data = content_bytes(part)
    if is_file(part):
        digest = hashlib.sha1(('%s/%s' % (message_id, part_id)).encode()).hexdigest()
        out['body'] = {'attachmentId': 'ANGjdJ' + digest[:24], 'size': len(data)}
    elif data:
        out['body'] = {'size': len(data), 'data': base64.urlsafe_b64encode(data).decode('ascii')}
    else:
        out['body'] = {'size': 0}
    return out


def gmail_message(name, raw, message):
    message_id = hashlib.sha1(name.encode()).hexdigest()[:16]
    try:
        internal = int(email.utils.parsedate_to_datetime(message['date']).timestamp() * 1000)
    except (TypeError, ValueError):
        internal = 0
    payload = gmail_part(message, '', message_id)
    return {
        'id': message_id,
        'threadId': message_id,
        'labelIds': ['INBOX'],
        'snippet': '',
        'payload': payload,
        'sizeEstimate': len(raw),
        'historyId': '1',
        'internalDate': str(internal),
    }


def main():
    expected = {}
    gmail_dir = HERE / 'gmail'
    gmail_dir.mkdir(exist_ok=True)
    for path in sorted(HERE.glob('*.eml')):
        raw = path.read_bytes()
        message = message_from_bytes(raw, policy=policy.default)
        expected[path.name] = expected_of(message)
        record = gmail_message(path.stem, raw, message_from_bytes(raw, policy=policy.default))
        (gmail_dir / (path.stem + '.json')).write_text(
            json.dumps(record, ensure_ascii=False, indent=1) + '\n', encoding='utf-8')
    (HERE / 'expected.json').write_text(json.dumps(expected, ensure_ascii=False, indent=1) + '\n',
                                        encoding='utf-8')


if __name__ == '__main__':
    main()
