#!/usr/bin/env python3
"""An HTTP/1.1 proxy for the sync bench that holds every request and every
answer for a fixed delay before passing it on, as a distant server would,
and logs each exchange as "METHOD STATUS" to a file.

Usage: latencyproxy.py UPSTREAM_PORT DELAY_MS LOG_FILE
Listens on 127.0.0.1 at a free port and prints that port on one line.
Each client connection gets its own connection to the server, so that the
client's parallelism is the server's. Only 127.0.0.1 is reached.
"""

import asyncio
import ctypes
import signal
import sys

UPSTREAM = "127.0.0.1"


async def read_head(reader):
    try:
        head = await reader.readuntil(b"\r\n\r\n")
    except asyncio.IncompleteReadError as cut:
        if cut.partial:
            raise
        return None
    return head


def header(head, name):
    for line in head.split(b"\r\n")[1:]:
        key, _, value = line.partition(b":")
        if key.strip().lower() == name:
            return value.strip()
    return None


async def read_body(reader, head, bodiless):
    """The body's bytes as sent (chunked framing kept), or b"" when none."""
    if bodiless:
        return b""
    encoding = header(head, b"transfer-encoding")
    if encoding and b"chunked" in encoding.lower():
        parts = []
        while True:
            size_line = await reader.readuntil(b"\r\n")
            parts.append(size_line)
            size = int(size_line.split(b";")[0].strip(), 16)
            if size == 0:
                while True:
                    trailer = await reader.readuntil(b"\r\n")
                    parts.append(trailer)
                    if trailer == b"\r\n":
                        return b"".join(parts)
            parts.append(await reader.readexactly(size + 2))
    length = header(head, b"content-length")
    if length is not None:
        return await reader.readexactly(int(length))
    return None  # until the server closes


class Proxy:
    def __init__(self, upstream_port, delay, log):
        self.upstream_port = upstream_port
        self.delay = delay
        self.log = log

    def note(self, method, status):
        self.log.write(f"{method} {status}\n")
        self.log.flush()

    async def serve(self, client_reader, client_writer):
        server_reader = server_writer = None
        try:
            while True:
                head = await read_head(client_reader)
                if head is None:
                    break
                method = head.split(b" ", 1)[0].decode("ascii", "replace")
                body = await read_body(client_reader, head, False) or b""
                await asyncio.sleep(self.delay)
                if server_writer is None:
                    server_reader, server_writer = await asyncio.open_connection(UPSTREAM, self.upstream_port)
                server_writer.write(head + body)
                await server_writer.drain()
                answer = await read_head(server_reader)
                if answer is None:
                    break
                status = int(answer.split(b" ", 2)[1])
                bodiless = method == "HEAD" or status in (204, 304) or 100 <= status < 200
                answer_body = await read_body(server_reader, answer, bodiless)
                closes = answer_body is None
                if closes:
                    answer_body = await server_reader.read()
                self.note(method, status)
                await asyncio.sleep(self.delay)
                client_writer.write(answer + answer_body)
                await client_writer.drain()
                if closes or (header(answer, b"connection") or b"").lower() == b"close":
                    break
        except (ConnectionError, asyncio.IncompleteReadError):
            pass
        finally:
            for writer in (client_writer, server_writer):
                if writer is not None:
                    writer.close()


async def main():
    ctypes.CDLL(None).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG: ends with the bench
    upstream_port, delay_ms, log_path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    with open(log_path, "a", encoding="ascii") as log:
        proxy = Proxy(upstream_port, delay_ms / 1000.0, log)
        server = await asyncio.start_server(proxy.serve, "127.0.0.1", 0)
        print(server.sockets[0].getsockname()[1], flush=True)
        async with server:
            await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        pass
