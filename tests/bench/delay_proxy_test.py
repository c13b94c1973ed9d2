#!/usr/bin/env python3
"""What the delay proxy passes on: the bytes of both directions whole and in
order (more than its buffers hold, too), each side's end, and a server that
is not there as a connection that ends. Its timing is not asserted here.
Usage: delay_proxy_test.py DELAY_PROXY"""
import os
import socket
import subprocess
import sys
import threading

SERVER, LISTEN = "127.0.0.1", "127.0.0.2"
GREETING = b"220 greeting\r\n"


def free_port():
    with socket.socket() as probe:
        probe.bind((SERVER, 0))
        return probe.getsockname()[1]


def receive_all(connection):
    parts = []
    while part := connection.recv(65536):
        parts.append(part)
    return b"".join(parts)


def serve(listener, modes):
    """Each connection: "echo" sends back all it got once the client ended;
    "greet" speaks first and closes without reading."""
    while True:
        connection, _ = listener.accept()
        with connection:
            if modes.pop(0) == "echo":
                connection.sendall(receive_all(connection))
            else:
                connection.sendall(GREETING)


def main():
    served, absent = free_port(), free_port()
    listener = socket.create_server((SERVER, served))
    modes = []
    threading.Thread(target=serve, args=(listener, modes), daemon=True).start()
    proxy = subprocess.Popen([sys.argv[1], "1", LISTEN, SERVER, str(served), str(absent)],
                             stdout=subprocess.PIPE, text=True)
    failures = []
    try:
        if proxy.stdout.readline() != "ready\n":
            raise SystemExit("delay_proxy did not get ready")
        # More than the 8 MiB one direction holds: the sender has to wait.
        for size in (0, 1, 100_000, 12 * 1024 * 1024):
            modes.append("echo")
            sent = os.urandom(size)
            with socket.create_connection((LISTEN, served), timeout=60) as client:
                writer = threading.Thread(target=lambda: (client.sendall(sent),
                                                          client.shutdown(socket.SHUT_WR)))
                writer.start()
                back = receive_all(client)
                writer.join()
            if back != sent:
                failures.append(f"echo of {size} bytes: {len(back)} bytes came back, not the same")
        modes.append("greet")
        with socket.create_connection((LISTEN, served), timeout=60) as client:
            got = receive_all(client)
        if got != GREETING:
            failures.append(f"the server's greeting and close: got {got!r}")
        with socket.create_connection((LISTEN, absent), timeout=60) as client:
            try:
                got = receive_all(client)
            except ConnectionResetError:
                got = b""
        if got:
            failures.append(f"a server that is not there: got {got!r}")
    finally:
        proxy.kill()
        proxy.wait()
    for failure in failures:
        print("delay_proxy_test:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
