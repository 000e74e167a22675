"""Proxies on the loopback that `lendwatch ask` is sent through: one that
tunnels to the stand-in, and ones that fail in each way ask must tell."""

import socket
import threading


class LoopbackServer:
    """A server on a loopback port of its own, `address`, that serves each
    connection on a thread of its own with the subclass's `serve(client)`."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.address = f"127.0.0.1:{self.listener.getsockname()[1]}"
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            client, _ = self.listener.accept()
            threading.Thread(target=self.serve, args=(client,), daemon=True).start()


class ConnectProxy(LoopbackServer):
    """An HTTP CONNECT proxy on the loopback, for the ask tests: the admin
    tool reaches the stand-in through it by the Steam Web API's own host
    name, which the system then never resolves. Tunnels CONNECT HOST:PORT to
    the loopback port `routes` gives for it, and refuses every other request
    with 403. `asked` holds each request line it received, in order."""

    def __init__(self, routes):
        self.routes = routes
        self.asked = []
        super().__init__()

    def serve(self, client):
        head = b""
        while b"\r\n\r\n" not in head:
            data = client.recv(4096)
            if not data:
                client.close()
                return
            head += data
        request_line = head.split(b"\r\n", 1)[0].decode("latin-1")
        self.asked.append(request_line)
        method, target, _ = (request_line.split(" ", 2) + ["", ""])[:3]
        if method != "CONNECT" or target not in self.routes:
            client.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
            client.close()
            return
        server = socket.create_connection(("127.0.0.1", self.routes[target]))
        client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        server.sendall(head.split(b"\r\n\r\n", 1)[1])
        for source, sink in ((client, server), (server, client)):
            threading.Thread(target=pump, args=(source, sink), daemon=True).start()


class FailingProxy(LoopbackServer):
    """A proxy on the loopback that opens no tunnel: to each connection it
    answers `answer` (bytes) once the request's head has come, and closes it;
    with `answer` None it reads and never answers."""

    def __init__(self, answer):
        self.answer = answer
        super().__init__()

    def serve(self, client):
        head = b""
        while b"\r\n\r\n" not in head and (data := client.recv(4096)):
            head += data
        try:
            if self.answer is None:
                client.recv(1)  # until the tool gives up
            else:
                client.sendall(self.answer)
        except OSError:
            pass  # the tool gave up on an answer it would read no further
        client.close()


# Proxies that fail, as the tests build them: (name, the proxy's answer for
# FailingProxy, or "closed port" for one that refuses, what ask says the
# proxy did).
FAILING_PROXIES = [
    ("refused", "closed port", "it refused the connection"),
    ("silent", None, "it did not answer in time"),
    ("answers garbage", b"\x00\xffno HTTP here\r\n\r\n", "it answered with what is not HTTP"),
    ("refuses the tunnel", b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n",
     "it refused the tunnel to the Steam Web API (HTTP 403)"),
    ("closes at once", b"", "it closed the connection without opening the tunnel"),
]


def proxy_failed(address, source, what):
    """The reason ask gives when the proxy at `address` failed."""
    return (f"the proxy {address}, named by {source}, failed: {what}; the Steam Web API was "
            "not reached")


def pump(source, sink):
    """Passes bytes on until either end closes, then ends and closes both."""
    try:
        while data := source.recv(65536):
            sink.sendall(data)
    except OSError:
        pass
    finally:
        for end in (source, sink):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            end.close()
