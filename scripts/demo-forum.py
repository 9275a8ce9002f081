#!/usr/bin/env python3
"""Serves a small forum thread list on 127.0.0.1:PORT, as the service writes it
(UTF-8, each thread's last replier in title="最后回复人: NAME"), for every GET.
For checks and pictures of a program built to fetch from that port.
    scripts/demo-forum.py PORT [NAME...]   (default names: alice 张三 bob alice)
"""
import http.server
import sys

port = int(sys.argv[1])
names = sys.argv[2:] or ["alice", "张三", "bob", "alice"]
items = "".join(
    f'<li><a href="/p/{n}">话题 {n}</a>'
    f'<span class="replier" title="最后回复人: {name}">{name}</span></li>\n'
    for n, name in enumerate(names, 1))
page = ('<!DOCTYPE html><html><head><meta charset="UTF-8"><title>测试吧</title></head>'
        f'<body><ul>\n{items}</ul></body></html>\n').encode()


class Forum(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(page)))
        self.end_headers()
        self.wfile.write(page)

    def log_message(self, *args):
        pass


http.server.HTTPServer(("127.0.0.1", port), Forum).serve_forever()
