#!/usr/bin/env python3
"""A small banner server for the game's ads popup, for tests and for trying it out.

It listens on 127.0.0.1 and answers the game's banner request

    GET /ads/get_banner.php?os=android&lang=<language>

with {"path": "<its own address>/banner.png", "link": "<--link>"}, and serves
the picture at /banner.png (the --picture file, else a 600 x 500 PNG it draws
itself). --mode makes it answer one of the bad ways the game must survive;
--delay holds the banner answer back for a while.

    python3 tools/banner-server/banner_server.py --port 8765
    build/velmora --banner-url http://127.0.0.1:8765

It prints "banner-server: listening on http://127.0.0.1:<port>" once it is
ready (with --port 0 the system picks the port). With --log FILE every
request's path is appended to FILE, one a line. It runs until it is stopped.
"""

import argparse
import http.server
import json
import struct
import sys
import threading
import time
import zlib

MODES = {
    "ok": "a banner answer and a picture",
    "malformed": "an answer that is cut-off JSON",
    "no-path": "an answer without \"path\"",
    "not-found": "404 for the banner request",
    "huge": "an answer of 1 MiB (valid JSON, far over the game's limit)",
    "not-image": "a good answer whose picture is text",
    "huge-picture": "a good answer whose picture is 3 MiB",
    "silent": "reads the request and never answers",
    "redirect": "redirects the banner request to itself, for ever",
}

BANNER_PATH = "/ads/get_banner.php"
PICTURE_PATH = "/banner.png"


def png(width, height, pixel):
    """A truecolour PNG; pixel(x, y) gives (r, g, b)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) +
            chunk(b"IEND", b""))


def default_picture():
    # Magenta and teal bands: easy to tell from the game's own banners.
    return png(600, 500, lambda x, y: (230, 40, 160) if (x // 50 + y // 50) % 2 == 0 else (20, 170, 170))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):  # quiet: the log file says what came
        pass

    def _send(self, status, body, content_type, extra=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        for name, value in (extra or {}).items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        server = self.server
        if server.log:
            with server.log_lock, open(server.log, "a") as log:
                log.write(self.path + "\n")
        path = self.path.split("?", 1)[0]
        mode = server.mode
        if path == BANNER_PATH and server.delay > 0:
            time.sleep(server.delay)
        if path == BANNER_PATH:
            if mode == "silent":
                server.stopping.wait()
                return
            if mode == "not-found":
                self._send(404, b"no banner here\n", "text/plain")
                return
            if mode == "redirect":
                self._send(302, b"", "text/plain", {"Location": self.path})
                return
            answer = {"path": server.base + PICTURE_PATH, "link": server.link}
            if mode == "no-path":
                del answer["path"]
            text = json.dumps(answer)
            if mode == "malformed":
                text = text[: len(text) // 2]
            if mode == "huge":
                answer["padding"] = "x" * (1024 * 1024)
                text = json.dumps(answer)
            self._send(200, text.encode(), "application/json")
        elif path == PICTURE_PATH:
            if mode == "not-image":
                self._send(200, b"this is not a picture\n" * 100, "image/png")
            elif mode == "huge-picture":
                self._send(200, server.picture + b"\0" * (3 * 1024 * 1024), "image/png")
            else:
                self._send(200, server.picture, "image/png")
        else:
            self._send(404, b"not found\n", "text/plain")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that hangs up early (the game cuts long answers off) is no error here


def main():
    parser = argparse.ArgumentParser(description="A banner server for the game's ads popup.",
                                     epilog="modes: " + "; ".join(f"{k}: {v}" for k, v in MODES.items()))
    parser.add_argument("--port", type=int, default=8765, help="port on 127.0.0.1 (0: any free one)")
    parser.add_argument("--mode", choices=sorted(MODES), default="ok")
    parser.add_argument("--picture", help="a PNG or JPEG file to serve (default: one drawn here)")
    parser.add_argument("--link", default="https://velmora.example/promo", help="the link in the answer")
    parser.add_argument("--log", help="append every request's path to this file")
    parser.add_argument("--delay", type=float, default=0, help="seconds to wait before answering the banner request")
    options = parser.parse_args()

    server = Server(("127.0.0.1", options.port), Handler)
    server.delay = options.delay
    server.mode = options.mode
    server.link = options.link
    server.log = options.log
    server.log_lock = threading.Lock()
    server.stopping = threading.Event()
    server.base = "http://127.0.0.1:%d" % server.server_address[1]
    if options.picture:
        with open(options.picture, "rb") as f:
            server.picture = f.read()
    else:
        server.picture = default_picture()
    print("banner-server: listening on " + server.base, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.stopping.set()
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
