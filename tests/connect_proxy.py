"""An HTTP CONNECT proxy on the loopback, for the ask tests: the admin tool
reaches the Steam Web API stand-in through it by the Steam Web API's own host
name, which the system then never resolves. Standard library only."""

import socket
import threading


class ConnectProxy:
    """Tunnels CONNECT HOST:PORT to the loopback port `routes` gives for it,
    and refuses every other request with 403. `asked` holds each request
    line it received, in order."""

    def __init__(self, routes):
        self.routes = routes
        self.asked = []
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.address = "127.0.0.1:%d" % self.listener.getsockname()[1]
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            client, _ = self.listener.accept()
            threading.Thread(target=self.serve, args=(client,), daemon=True).start()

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


def pump(source, sink):
    """Passes bytes on until either end closes, then closes both."""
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
