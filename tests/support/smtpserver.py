#!/usr/bin/python3
"""The SMTP server of the e-mail tests (aiosmtpd) on 127.0.0.1.

Prints "READY <port>" once it listens. Every delivered message is written to the mail folder as
NNNNN.eml (as received), NNNNN.att/<n>-<name> (each attachment decoded) and, last, NNNNN.json (what
the test looks at: envelope, log-in mechanism, TLS version, decoded subject, body and header names).
Every AUTH outcome is appended to auth.log, every connection and DATA outcome to events.log
("CONNECT", "DATA ok", "DATA refused 554", "DATA closed"). Misbehaviour on request: a slow
greeting, refusals with a chosen code, a close in the middle of DATA, or a server that stops
answering after some messages. Ends when its standard input closes.
"""

import argparse
import asyncio
import hmac
import json
import os
import ssl
import sys
import threading
import warnings
from email import policy
from email.parser import BytesParser

from aiosmtpd.smtp import MISSING, SMTP, AuthResult, LoginPassword

parser = argparse.ArgumentParser()
parser.add_argument("--maildir", required=True)
parser.add_argument("--tls", choices=["none", "starttls", "implicit"], default="none")
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--user", default="")
parser.add_argument("--password", default="")
parser.add_argument("--mechanisms", default="PLAIN,LOGIN,CRAM-MD5")
parser.add_argument("--auth-in-clear", action="store_true", help="offer AUTH without TLS")
parser.add_argument("--refuse-first", type=int, default=0, help="refuse this many messages")
parser.add_argument("--refuse-code", default="451 4.3.0 Try again later")
parser.add_argument("--greeting-delay", type=float, default=0, help="seconds before the greeting")
parser.add_argument("--close-in-data", action="store_true",
                    help="close the connection after the 354 of DATA")
parser.add_argument("--stall-after", type=int, default=-1,
                    help="after this many messages, answer nothing more (QUIT included)")
args = parser.parse_args()
# aiosmtpd itself still sets the attribute it deprecates.
warnings.filterwarnings("ignore", "Session.login_data")


def log_auth(line):
    with open(os.path.join(args.maildir, "auth.log"), "a") as log:
        log.write(line + "\n")


def log_event(line):
    with open(os.path.join(args.maildir, "events.log"), "a") as log:
        log.write(line + "\n")


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword)
          and auth_data.login.decode() == args.user
          and auth_data.password.decode() == args.password)
    log_auth("%s %s" % (mechanism, "ok" if ok else "failed"))
    if ok:
        return AuthResult(success=True, auth_data=mechanism)
    return AuthResult(success=False, handled=False)


class Handler:
    def __init__(self):
        self.delivered = 0
        self.refused = 0

    async def auth_CRAM__MD5(self, server, _):
        challenge = ("<%d.%s@tarvex.test>" % (os.getpid(), os.urandom(8).hex())).encode()
        response = await server.challenge_auth(challenge)
        if response is MISSING:
            return AuthResult(success=False, handled=True)
        user, _, digest = response.partition(b" ")
        expected = hmac.new(args.password.encode(), challenge, "md5").hexdigest().encode()
        ok = user.decode() == args.user and hmac.compare_digest(digest, expected)
        log_auth("CRAM-MD5 %s" % ("ok" if ok else "failed"))
        if ok:
            return AuthResult(success=True, auth_data="CRAM-MD5")
        return AuthResult(success=False, handled=False)

    async def handle_DATA(self, server, session, envelope):
        if self.refused < args.refuse_first:
            self.refused += 1
            log_event("DATA refused " + args.refuse_code.split()[0])
            return args.refuse_code
        self.delivered += 1
        log_event("DATA ok")
        base = os.path.join(args.maildir, "%05d" % self.delivered)
        raw = envelope.original_content or envelope.content
        with open(base + ".eml", "wb") as out:
            out.write(raw)
        message = BytesParser(policy=policy.default).parsebytes(raw)
        body = message.get_body(preferencelist=("plain",))
        attachments = []
        for number, part in enumerate(message.iter_attachments()):
            os.makedirs(base + ".att", exist_ok=True)
            path = os.path.join(base + ".att", "%d-%s" % (number, part.get_filename()))
            with open(path, "wb") as out:
                out.write(part.get_payload(decode=True))
            attachments.append({"name": part.get_filename(), "path": path})
        ssl_object = server.transport.get_extra_info("ssl_object")
        summary = {
            "from": envelope.mail_from,
            "to": envelope.rcpt_tos,
            "auth": getattr(session, "auth_data", None),
            "tls": ssl_object.version() if ssl_object else None,
            "subject": str(message["subject"]),
            "rawSubject": str(BytesParser(policy=policy.compat32)
                              .parsebytes(raw, headersonly=True)["subject"]),
            "contentType": message.get_content_type(),
            "transferEncoding": str(body["content-transfer-encoding"]) if body else "",
            "body": body.get_content() if body else "",
            "headers": list(message.keys()),
            "attachments": attachments,
        }
        with open(base + ".json.tmp", "w") as out:
            json.dump(summary, out)
        os.rename(base + ".json.tmp", base + ".json")  # the test only sees whole messages
        return "250 OK"


class Server(SMTP):
    """aiosmtpd's server with the misbehaviour the options ask for."""

    def stalled(self):
        return 0 <= args.stall_after <= self.event_handler.delivered

    async def _handle_client(self):
        log_event("CONNECT")
        if args.greeting_delay:
            await asyncio.sleep(args.greeting_delay)
        if self.stalled():
            await asyncio.Event().wait()
        await super()._handle_client()

    async def hang_when_stalled(self, command, arg):
        if self.stalled():
            await asyncio.Event().wait()
        await getattr(super(), "smtp_" + command)(arg)

    async def smtp_MAIL(self, arg):
        await self.hang_when_stalled("MAIL", arg)

    async def smtp_RSET(self, arg):
        await self.hang_when_stalled("RSET", arg)

    async def smtp_NOOP(self, arg):
        await self.hang_when_stalled("NOOP", arg)

    async def smtp_QUIT(self, arg):
        await self.hang_when_stalled("QUIT", arg)

    async def smtp_DATA(self, arg):
        if not args.close_in_data:
            await super().smtp_DATA(arg)
            return
        await self.push("354 End data with <CR><LF>.<CR><LF>")
        await self._reader.readline()
        log_event("DATA closed")
        self.transport.close()


async def main():
    loop = asyncio.get_running_loop()
    context = None
    if args.tls != "none":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
    handler = Handler()
    excluded = {"PLAIN", "LOGIN", "CRAM-MD5"} - set(args.mechanisms.split(","))

    def factory():
        return Server(handler, hostname="tarvex.test",
                      tls_context=context if args.tls == "starttls" else None,
                      require_starttls=args.tls == "starttls",
                      # An implicit-TLS server does not know its connection is encrypted.
                      auth_require_tls=args.tls == "starttls" or
                      (args.tls == "none" and not args.auth_in_clear),
                      auth_exclude_mechanism=excluded, authenticator=authenticator, loop=loop)

    server = await loop.create_server(factory, "127.0.0.1", 0,
                                      ssl=context if args.tls == "implicit" else None)
    print("READY %d" % server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


def end_with_stdin():
    sys.stdin.read()
    os._exit(0)


threading.Thread(target=end_with_stdin, daemon=True).start()
asyncio.run(main())
