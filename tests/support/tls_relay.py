#!/usr/bin/env python3
"""A TLS front for the raw HTTP test server.

Listens on the loopback addresses (127.0.0.1 and, where it can, ::1) at a
port the system chooses, completes a TLS handshake with the certificate and
key it is given, and relays the decrypted bytes both ways to the plain test
server at 127.0.0.1:BACKEND. So a test scripts and records HTTPS exchanges
with the same server it uses for plain HTTP, and the client under test
checks a real certificate chain.

Once listening it writes its port, then a line end, into PORT_FILE (written
whole, by a rename). It ends by itself when PORT_FILE is gone, or after
LIFETIME seconds, whichever comes first: the test deletes the file when it is
done, and a test that died leaves nothing running for long.

Usage: tls_relay.py CERT KEY BACKEND PORT_FILE [LIFETIME]
"""

import os
import selectors
import socket
import ssl
import sys
import threading
import time


def relay(client, backend_port, context):
    try:
        client.settimeout(30)
        tls = context.wrap_socket(client, server_side=True)
    except (OSError, ssl.SSLError):
        # The client refused the certificate, or spoke no TLS at all.
        client.close()
        return
    try:
        backend = socket.create_connection(("127.0.0.1", backend_port), timeout=30)
    except OSError:
        tls.close()
        return
    tls.setblocking(False)
    backend.setblocking(False)
    selector = selectors.DefaultSelector()
    selector.register(tls, selectors.EVENT_READ)
    selector.register(backend, selectors.EVENT_READ)
    client_open = True
    try:
        while True:
            events = selector.select(timeout=60)
            if not events:
                break
            done = False
            for key, _ in events:
                if key.fileobj is tls:
                    try:
                        data = tls.recv(65536)
                    except ssl.SSLWantReadError:
                        continue
                    except (OSError, ssl.SSLError):
                        data = b""
                    if not data:
                        # The client is done sending; the server may still answer.
                        selector.unregister(tls)
                        client_open = False
                        try:
                            backend.shutdown(socket.SHUT_WR)
                        except OSError:
                            done = True
                        continue
                    backend.setblocking(True)
                    backend.sendall(data)
                    backend.setblocking(False)
                    # Bytes the TLS layer already decrypted are not seen by select.
                    while tls.pending():
                        backend.setblocking(True)
                        backend.sendall(tls.recv(tls.pending()))
                        backend.setblocking(False)
                else:
                    try:
                        data = backend.recv(65536)
                    except BlockingIOError:
                        continue
                    except OSError:
                        data = b""
                    if not data:
                        done = True
                        break
                    tls.setblocking(True)
                    try:
                        tls.sendall(data)
                    except (OSError, ssl.SSLError):
                        done = True
                        break
                    finally:
                        if client_open:
                            tls.setblocking(False)
            if done:
                break
    except (OSError, ssl.SSLError):
        pass
    finally:
        selector.close()
        backend.close()
        try:
            tls.setblocking(True)
            tls.settimeout(1)
            tls.unwrap()
        except (OSError, ssl.SSLError, ValueError):
            pass
        tls.close()


def main():
    if len(sys.argv) < 5:
        sys.stderr.write(__doc__)
        return 2
    cert, key, backend_port, port_file = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    lifetime = float(sys.argv[5]) if len(sys.argv) > 5 else 120.0

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)

    listeners = []
    first = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    first.bind(("127.0.0.1", 0))
    first.listen(64)
    listeners.append(first)
    port = first.getsockname()[1]
    try:
        second = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
        second.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        second.bind(("::1", port))
        second.listen(64)
        listeners.append(second)
    except OSError:
        pass

    partial = port_file + ".partial"
    with open(partial, "w") as out:
        out.write("%d\n" % port)
    os.replace(partial, port_file)

    selector = selectors.DefaultSelector()
    for listener in listeners:
        listener.setblocking(False)
        selector.register(listener, selectors.EVENT_READ)
    deadline = time.monotonic() + lifetime
    while time.monotonic() < deadline and os.path.exists(port_file):
        for key, _ in selector.select(timeout=0.1):
            try:
                client, _ = key.fileobj.accept()
            except OSError:
                continue
            client.setblocking(True)
            threading.Thread(target=relay, args=(client, backend_port, context), daemon=True).start()
    return 0


if __name__ == "__main__":
    sys.exit(main())
