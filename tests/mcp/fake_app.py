#!/usr/bin/python3
"""A stand-in for the Pinwick application on its AI-tool socket, written with Python's own socket module
so that pinwick-mcp meets a peer that shares none of its code.

Settings come from the environment, so that they pass through pinwick-mcp when it starts this script as
bin/pinwick:
  FAKE_APP_SOCKET       socket path; otherwise computed like the application does
  FAKE_APP_MODE         answer | late | never | half | close | die | big | badreply
  FAKE_APP_DELAY        seconds to wait before answering (late)
  FAKE_APP_INSTRUCTION  the text an instruction request gets
  FAKE_APP_LOG          file that gets one JSON line at start and one per request
Prints "ready" on standard output once it listens.
"""
import hashlib
import json
import os
import signal
import socket
import sys
import threading
import time

log_lock = threading.Lock()


def log(record):
    path = os.environ.get("FAKE_APP_LOG")
    if not path:
        return
    with log_lock, open(path, "a", encoding="utf-8") as f:
        f.write(json.dumps(record) + "\n")


def runtime_dir():
    uid = os.geteuid()

    def private(d):
        try:
            st = os.lstat(d)
        except OSError:
            return False
        import stat
        return stat.S_ISDIR(st.st_mode) and st.st_uid == uid and (st.st_mode & 0o077) == 0

    xdg = os.environ.get("XDG_RUNTIME_DIR", "")
    if xdg.startswith("/") and private(xdg):
        return os.path.normpath(xdg)
    if private(f"/run/user/{uid}"):
        return f"/run/user/{uid}"
    own = f"/tmp/pinwick-{uid}"
    try:
        os.mkdir(own, 0o700)
    except FileExistsError:
        pass
    return own


def resolved(folder):
    p = os.path.normpath(os.path.abspath(folder))
    missing = []
    while True:
        if os.path.exists(p):
            real = os.path.realpath(p)
            return os.path.join(real, *reversed(missing)) if missing else real
        if p == "/":
            return os.path.normpath(os.path.abspath(folder))
        p, last = os.path.split(p)
        missing.append(last)


def socket_path(argv):
    if os.environ.get("FAKE_APP_SOCKET"):
        return os.environ["FAKE_APP_SOCKET"]
    name = "pinwick-mcp.sock"
    if len(argv) == 2 and argv[0] == "-TesselFolder":
        tag = hashlib.sha256(resolved(argv[1]).encode()).hexdigest()[:16]
        name = f"pinwick-mcp-{tag}.sock"
    return os.path.join(runtime_dir(), name)


def fd_target(fd):
    try:
        return os.readlink(f"/proc/self/fd/{fd}")
    except OSError:
        return None


def serve(conn):
    mode = os.environ.get("FAKE_APP_MODE", "answer")
    data = b""
    while b"\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            break
        data += chunk
    line = data.split(b"\n", 1)[0]
    try:
        request = json.loads(line)
    except ValueError:
        request = None
    log({"request": request, "bytes": len(line)})
    if isinstance(request, dict) and request.get("request") == "instruction":
        text = os.environ.get("FAKE_APP_INSTRUCTION", "Fake instruction.")
        conn.sendall(json.dumps({"text": text, "isError": False}).encode() + b"\n")
        conn.close()
        return
    title = request.get("title") if isinstance(request, dict) else None
    reply = json.dumps({"text": f'Added "{title}" to the top of the stack.', "isError": False}).encode() + b"\n"
    if mode == "late":
        time.sleep(float(os.environ.get("FAKE_APP_DELAY", "2")))
    if mode == "never":
        time.sleep(3600)
    elif mode == "half":
        conn.sendall(reply[:12])
        time.sleep(3600)
    elif mode == "close":
        conn.close()
        return
    elif mode == "die":
        # Killed after reading the card, as a logout or an OOM kill may end the application.
        os.kill(os.getpid(), signal.SIGKILL)
    elif mode == "big":
        conn.sendall(json.dumps({"text": "x" * (2 * 1024 * 1024), "isError": False}).encode() + b"\n")
    elif mode == "badreply":
        conn.sendall(b'{"text":"odd","isError":"false"}\n')
    else:
        conn.sendall(reply)
    conn.close()


def main():
    argv = sys.argv[1:]
    path = socket_path(argv)
    log({"start": {
        "argv": argv,
        "background": os.environ.get("PINWICK_BACKGROUND"),
        "showWelcome": os.environ.get("TESSEL_SHOW_WELCOME"),
        "display": os.environ.get("DISPLAY"),
        "fds": [fd_target(0), fd_target(1), fd_target(2)],
        "sid": os.getsid(0),
        "socket": path,
        "pid": os.getpid(),
    }})
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(64)

    def stop(*_):
        try:
            os.unlink(path)
        except OSError:
            pass
        os._exit(0)

    signal.signal(signal.SIGTERM, stop)
    print("ready", flush=True)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
