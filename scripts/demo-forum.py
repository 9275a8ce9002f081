#!/usr/bin/env python3
"""Serves a small forum on 127.0.0.1, for checks and pictures of a program
built to fetch from there.
    scripts/demo-forum.py PORT [NAME...]
        every GET on PORT gets a thread list page as the service wrote it until
        2025 (UTF-8, each thread's last replier in title="最后回复人: NAME");
    scripts/demo-forum.py PORT --client-list CLIENT_PORT [NAME...]
        the service as it is since 2026: every GET on PORT gets its verification
        page, and every POST on CLIENT_PORT gets a client thread list reply (a
        protocol-buffer message) whose threads' last repliers are the names.
Default names: alice 张三 bob alice.
"""
import http.server
import sys
import threading

args = sys.argv[1:]
port = int(args.pop(0))
client_port = None
if args[:1] == ["--client-list"]:
    client_port = int(args[1])
    args = args[2:]
names = args or ["alice", "张三", "bob", "alice"]

items = "".join(
    f'<li><a href="/p/{n}">话题 {n}</a>'
    f'<span class="replier" title="最后回复人: {name}">{name}</span></li>\n'
    for n, name in enumerate(names, 1))
page = ('<!DOCTYPE html><html><head><meta charset="UTF-8"><title>测试吧</title></head>'
        f'<body><ul>\n{items}</ul></body></html>\n').encode()
blocked = ('<!DOCTYPE html><html><head><meta charset="UTF-8"><title>百度安全验证</title></head>'
           '<body></body></html>\n').encode()


def varint(value):
    out = bytearray()
    while value >= 0x80:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    out.append(value)
    return bytes(out)


def field(number, payload):
    """A length-delimited field (wire type 2)."""
    return varint(number << 3 | 2) + varint(len(payload)) + payload


# FrsPageResIdl { error = 1 { errorno = 1: 0 }, data = 2 { thread_list = 7 {
# id = 1, last_replyer = 19 { name = 3, name_show = 4 } } } }
threads = b"".join(
    field(7, varint(1 << 3) + varint(9000 + n) + field(19, field(3, name.encode()) + field(4, name.encode())))
    for n, name in enumerate(names, 1))
reply = field(1, varint(1 << 3) + varint(0)) + field(2, threads)


def handler(content_type, body):
    class Answer(http.server.BaseHTTPRequestHandler):
        def answer(self):
            length = int(self.headers.get("Content-Length") or 0)
            if length:
                self.rfile.read(length)
            self.send_response(200)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        do_GET = answer
        do_POST = answer

        def log_message(self, *args):
            pass
    return Answer


if client_port is not None:
    client = http.server.HTTPServer(("127.0.0.1", client_port), handler("application/x-protobuf", reply))
    threading.Thread(target=client.serve_forever, daemon=True).start()
    web_page = blocked
else:
    web_page = page
http.server.HTTPServer(("127.0.0.1", port), handler("text/html; charset=utf-8", web_page)).serve_forever()
