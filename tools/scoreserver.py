#!/usr/bin/env python3
"""scoreserver: a small score server for tests and local demos.

Listens on 127.0.0.1 only. Accepts signed results on POST /submit (form
fields "data", the JSON result document, and "sig", its HMAC-SHA1 in
lower-case hexadecimal) with "Authorization: Bearer <token>", stores them in
SQLite and answers {"result": {"client_id", "device_id", "submit_id"}}.
Serves the score list on GET /scores ({"results": [...]}, one entry per
device, best median score first) and plain pages GET /run/<submit_id> and
GET /device/<dev_id>.

The signing key (40 hexadecimal digits) and the token are read from the
environment, KORUVANT_SCORE_SIGNING_KEY and KORUVANT_SCORE_AUTH_TOKEN, and
never printed. The first line written to standard output is
"listening on http://127.0.0.1:<port>".

Statuses: 200 stored; 400 a malformed form or document (a score that is
not a whole number from 0 to 2147483647, as the benchmark writes it; a
document nested too deeply); 401 a missing or wrong token; 403 a wrong
signature; 404 an unknown page; 413 a body over 4 MiB.

Each connection is served on a thread of its own and dropped after 10
seconds of silence, so one silent client blocks nobody.
"""
import argparse
import hashlib
import hmac
import html
import json
import os
import re
import sqlite3
import statistics
import sys
import threading
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs

MAX_BODY = 4 * 1024 * 1024
# The largest score: the benchmark's scores are C ints, never negative.
MAX_SCORE = 2 ** 31 - 1
# Seconds a connection may stay silent.
TIMEOUT = 10

SCHEMA = """
CREATE TABLE IF NOT EXISTS devices (
    dev_id INTEGER PRIMARY KEY AUTOINCREMENT,
    model TEXT NOT NULL, category TEXT NOT NULL,
    gl_vendor TEXT NOT NULL, gl_renderer TEXT NOT NULL,
    UNIQUE (model, category, gl_vendor, gl_renderer));
CREATE TABLE IF NOT EXISTS results (
    submit_id TEXT PRIMARY KEY, client_id TEXT NOT NULL,
    dev_id INTEGER NOT NULL REFERENCES devices(dev_id),
    score INTEGER NOT NULL, data TEXT NOT NULL);
"""


def text(fields, name):
    value = fields.get(name, "")
    return value if isinstance(value, str) else str(value)


def score_of(value):
    """The score of a result's "score" value, or None: a whole number from 0
    to MAX_SCORE given as decimal digits (as the benchmark sends it) or as a
    JSON integer; never a boolean, a fraction or an exponent."""
    if isinstance(value, bool):
        return None
    if isinstance(value, str) and re.fullmatch(r"[0-9]{1,10}", value):
        value = int(value)
    if not isinstance(value, int) or not 0 <= value <= MAX_SCORE:
        return None
    return value


def refuse_constant(name):
    raise ValueError("not a number: " + name)


class Store:
    """The results, shared by the connection threads under one lock."""

    def __init__(self, path):
        self.db = sqlite3.connect(path, check_same_thread=False)
        self.db.executescript(SCHEMA)
        self.lock = threading.RLock()

    def add(self, fields, data):
        with self.lock:
            return self.add_locked(fields, data)

    def add_locked(self, fields, data):
        device = (text(fields, "model"), text(fields, "category"), text(fields, "gl_vendor"),
                  text(fields, "gl_renderer"))
        row = self.db.execute("SELECT dev_id FROM devices WHERE model = ? AND category = ? AND "
                              "gl_vendor = ? AND gl_renderer = ?", device).fetchone()
        if row is None:
            dev_id = self.db.execute("INSERT INTO devices (model, category, gl_vendor, gl_renderer) "
                                     "VALUES (?, ?, ?, ?)", device).lastrowid
        else:
            dev_id = row[0]
        client_id = text(fields, "client_id") or uuid.uuid4().hex
        submit_id = uuid.uuid4().hex
        self.db.execute("INSERT INTO results (submit_id, client_id, dev_id, score, data) VALUES (?, ?, ?, ?, ?)",
                        (submit_id, client_id, dev_id, score_of(fields["score"]), data))
        self.db.commit()
        return client_id, dev_id, submit_id

    def score_list(self):
        with self.lock:
            return self.score_list_locked()

    def score_list_locked(self):
        entries = []
        for dev_id, model, category, vendor, renderer in self.db.execute(
                "SELECT dev_id, model, category, gl_vendor, gl_renderer FROM devices"):
            scores = [row[0] for row in self.db.execute("SELECT score FROM results WHERE dev_id = ?", (dev_id,))]
            if not scores:
                continue
            entries.append({"model": model, "public_name": "", "category": category, "dev_id": dev_id,
                            "gl_vendor": vendor, "gl_renderer": renderer,
                            "median_score": int(statistics.median_low(scores))})
        entries.sort(key=lambda e: -e["median_score"])
        return {"results": entries}

    def run(self, submit_id):
        with self.lock:
            return self.db.execute("SELECT r.score, d.model, d.gl_renderer, r.dev_id FROM results r JOIN devices d "
                                   "ON r.dev_id = d.dev_id WHERE r.submit_id = ?", (submit_id,)).fetchone()

    def device(self, dev_id):
        with self.lock:
            return self.device_locked(dev_id)

    def device_locked(self, dev_id):
        row = self.db.execute("SELECT model, category, gl_vendor, gl_renderer FROM devices WHERE dev_id = ?",
                              (dev_id,)).fetchone()
        if row is None:
            return None
        scores = [r[0] for r in self.db.execute("SELECT score FROM results WHERE dev_id = ? ORDER BY score DESC",
                                                (dev_id,))]
        return row, scores


def score_text(n):
    return "%d-%d" % (n // 100, n % 100)


def make_handler(store, key, token, malformed, verbose):
    class Handler(BaseHTTPRequestHandler):
        timeout = TIMEOUT

        def log_message(self, fmt, *args):
            if verbose:
                sys.stderr.write("scoreserver: " + (fmt % args) + "\n")

        def reply(self, status, body, kind="application/json"):
            payload = body.encode("utf-8")
            self.send_response(status)
            self.send_header("Content-Type", kind + "; charset=utf-8")
            self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            self.wfile.write(payload)

        def error(self, status, what):
            self.reply(status, json.dumps({"error": what}))

        def page(self, title, lines):
            body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%s</title></head><body><h1>%s</h1>%s" \
                   "</body></html>" % (html.escape(title), html.escape(title),
                                        "".join("<p>%s</p>" % html.escape(line) for line in lines))
            self.reply(200, body, "text/html")

        def do_POST(self):
            if self.path != "/submit":
                return self.error(404, "not found")
            try:
                length = int(self.headers.get("Content-Length", "-1"))
            except ValueError:
                length = -1
            if length < 0:
                return self.error(400, "no length")
            if length > MAX_BODY:
                return self.error(413, "too large")
            body = self.rfile.read(length)
            expected = ("Bearer " + token).encode("utf-8")
            if not hmac.compare_digest(self.headers.get("Authorization", "").encode("utf-8"), expected):
                return self.error(401, "unauthorized")
            try:
                form = parse_qs(body.decode("utf-8"), keep_blank_values=True, strict_parsing=True)
            except (UnicodeDecodeError, ValueError):
                return self.error(400, "malformed form")
            if len(form.get("data", [])) != 1 or len(form.get("sig", [])) != 1:
                return self.error(400, "malformed form")
            data, sig = form["data"][0], form["sig"][0]
            good = hmac.new(key, data.encode("utf-8"), hashlib.sha1).hexdigest()
            if not hmac.compare_digest(sig.encode("utf-8"), good.encode("utf-8")):
                return self.error(403, "bad signature")
            try:
                fields = json.loads(data, parse_constant=refuse_constant)["result"]
                if not isinstance(fields, dict) or score_of(fields["score"]) is None:
                    raise ValueError
            except (ValueError, KeyError, TypeError, RecursionError):
                return self.error(400, "malformed result")
            client_id, dev_id, submit_id = store.add(fields, data)
            if malformed:
                return self.reply(200, "<html>stored</html>", "text/html")
            self.reply(200, json.dumps({"result": {"client_id": client_id, "device_id": str(dev_id),
                                                   "submit_id": submit_id}}))

        def do_GET(self):
            path = self.path.split("?", 1)[0]
            if path == "/scores":
                return self.reply(200, json.dumps(store.score_list()))
            m = re.fullmatch(r"/run/([0-9a-f]{1,64})", path)
            if m:
                row = store.run(m.group(1))
                if row is None:
                    return self.error(404, "no such run")
                return self.page("Run %s" % m.group(1), ["Score %s" % score_text(row[0]), "Device %s" % row[1],
                                                         "GPU %s" % row[2], "Device id %d" % row[3]])
            m = re.fullmatch(r"/device/([0-9]{1,18})", path)
            if m:
                found = store.device(int(m.group(1)))
                if found is None:
                    return self.error(404, "no such device")
                (model, category, vendor, renderer), scores = found
                return self.page("Device %s" % model, ["Category %s" % category, "GPU %s %s" % (vendor, renderer)] +
                                 ["Score %s" % score_text(s) for s in scores])
            self.error(404, "not found")

    return Handler


def main():
    parser = argparse.ArgumentParser(
        description="A score server for tests and local demos: takes signed results on POST /submit, serves the "
                    "score list on GET /scores and pages on GET /run/<id> and GET /device/<id>. Listens on "
                    "127.0.0.1 only. The signing key and the token come from the environment variables "
                    "KORUVANT_SCORE_SIGNING_KEY (40 hexadecimal digits) and KORUVANT_SCORE_AUTH_TOKEN.")
    parser.add_argument("--port", type=int, default=0, help="port to listen on (default 0: any free port)")
    parser.add_argument("--db", default=":memory:", help="SQLite database file (default: in memory)")
    parser.add_argument("--malformed-replies", action="store_true",
                        help="store submissions but answer them with a body that is not JSON (for tests)")
    parser.add_argument("--verbose", action="store_true", help="log every request to standard error")
    args = parser.parse_args()
    key_hex = os.environ.get("KORUVANT_SCORE_SIGNING_KEY", "")
    token = os.environ.get("KORUVANT_SCORE_AUTH_TOKEN", "")
    if not re.fullmatch(r"[0-9a-fA-F]{40}", key_hex) or not token:
        sys.stderr.write("scoreserver: KORUVANT_SCORE_SIGNING_KEY (40 hexadecimal digits) and "
                         "KORUVANT_SCORE_AUTH_TOKEN must be set\n")
        return 2
    store = Store(args.db)
    server = ThreadingHTTPServer(("127.0.0.1", args.port),
                                 make_handler(store, bytes.fromhex(key_hex), token, args.malformed_replies,
                                              args.verbose))
    server.daemon_threads = True
    print("listening on http://127.0.0.1:%d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
