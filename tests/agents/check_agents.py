#!/usr/bin/env python3
"""Drives each real agent program offline against the scripted model server and checks that its
own signals (hooks, notify, event stream) say what the agent did.

Each program starts with the signal settings a followed launch gives it (printed by the
signal_settings test program from the core's own code), pointing at a stand-in for the app's
hidden `hook` verb that records what it was handed and answers permission requests as told.

Usage: check_agents.py PROGRAMS_ENV SIGNAL_SETTINGS [case words...]
PROGRAMS_ENV holds "name=path" lines for claude, codex, gemini, opencode and node (scripts/agents
writes it). Every program runs in a private home, with loopback as its only network.
Prints one line per case and exits non-zero when any failed.
"""

import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request
from pathlib import Path

HERE = Path(__file__).resolve().parent
# Each bound is for a cold start of a 400 MB program on a slow, shared machine.
RUN_SECONDS = 180


class Sandbox:
    """A private folder tree: the home, the project, the hook log and the model server."""

    def __init__(self, programs, base, signal_settings):
        self.programs = programs
        self.signal_settings = signal_settings
        base.mkdir(mode=0o700, exist_ok=True)
        self.root = Path(tempfile.mkdtemp(dir=base))
        self.home = self.root / "home"
        self.project = self.root / "project"
        self.hooks = self.root / "hooks.log"
        self.requests = self.root / "requests.log"
        for folder in (self.home, self.project):
            folder.mkdir(mode=0o700)
        # Stands in for `ovramac hook <tool> <event> [notify JSON]`; a folder with a space and a
        # quote checks that every program runs the hook line as the settings quote it.
        app_folder = self.root / "Ovra Mac's"
        app_folder.mkdir(mode=0o700)
        self.app = app_folder / "ovramac"
        self.answer = self.root / "answer"
        self.app.write_text(
            "#!/usr/bin/env python3\n"
            "import json, os, sys\n"
            "stdin = '' if sys.stdin.isatty() else sys.stdin.read()\n"
            f"with open({str(self.hooks)!r}, 'a') as log:\n"
            "    log.write(json.dumps({'event': sys.argv[3], 'argv': sys.argv[1:], 'stdin': stdin,\n"
            "                          'token': os.environ.get('OVRAMAC_FOLLOW_TOKEN')}) + '\\n')\n"
            f"if sys.argv[3] == 'PermissionRequest' and os.path.exists({str(self.answer)!r}):\n"
            f"    sys.stdout.write(open({str(self.answer)!r}).read())\n"
        )
        self.app.chmod(0o700)
        self.token = os.urandom(32).hex()
        self.signal_folder = self.root / "signal"
        self.signal_folder.mkdir(mode=0o700)
        port_file = self.root / "port"
        self.server = subprocess.Popen(
            [sys.executable, str(HERE / "model_server.py"), str(port_file), str(self.requests)]
        )
        deadline = time.monotonic() + 30
        while not port_file.exists():
            if time.monotonic() > deadline or self.server.poll() is not None:
                raise RuntimeError("the scripted model server did not start")
            time.sleep(0.05)
        self.port = int(port_file.read_text())
        self.base_url = f"http://127.0.0.1:{self.port}"

    def close(self):
        self.server.terminate()
        self.server.wait()
        shutil.rmtree(self.root, ignore_errors=True)

    def settings(self, tool, port=0):
        """A followed launch's arguments and environment for `tool`; its file, if any, written."""
        out = subprocess.run([self.signal_settings, tool, str(self.app), self.token, str(self.signal_folder), str(port)],
                             capture_output=True, text=True, check=True)
        settings = json.loads(out.stdout)
        if "file" in settings:
            path = Path(settings["file"]["path"])
            path.write_text(settings["file"]["content"])
            path.chmod(0o600)
        return settings["arguments"], settings["environment"]

    def resume(self, tool):
        """The tool's own arguments for taking up its last session, from the core's catalog."""
        out = subprocess.run([self.signal_settings, tool, str(self.app), self.token, str(self.signal_folder), "0"],
                             capture_output=True, text=True, check=True)
        return json.loads(out.stdout)["resume"]

    def last_request_remembers(self):
        """Whether the newest model request carried the first turn's word."""
        requests = [json.loads(line) for line in self.requests.read_text().splitlines()]
        turns = [r for r in requests if r["script"] and r["script"][0] in ("text", "tool")]
        return bool(turns) and turns[-1]["remembers"]

    def tokens_seen(self):
        return {e["token"] for e in self.events()}

    def events(self):
        if not self.hooks.exists():
            return []
        return [json.loads(line) for line in self.hooks.read_text().splitlines()]

    def event_inputs(self, name):
        return [json.loads(e["stdin"]) for e in self.events() if e["event"] == name and e["stdin"]]

    def environment(self, **extra):
        # The cached Node.js comes first: Debian 12's is too old for Gemini CLI.
        node_folder = str(Path(self.programs["node"]).parent)
        env = {
            "HOME": str(self.home),
            "PATH": node_folder + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "XDG_DATA_HOME": str(self.home / ".local/share"),
            "XDG_CACHE_HOME": str(self.home / ".cache"),
            "XDG_STATE_HOME": str(self.home / ".local/state"),
        }
        env.update(extra)
        return env

    def run(self, argv, env):
        return subprocess.run(argv, cwd=self.project, env=env, capture_output=True, text=True,
                              timeout=RUN_SECONDS, stdin=subprocess.DEVNULL)


def claude_decision(behavior):
    decision = {"behavior": behavior}
    if behavior == "deny":
        decision["message"] = "The person denied this from their phone."
    return json.dumps({"hookSpecificOutput": {"hookEventName": "PermissionRequest", "decision": decision}})


def run_claude(box, prompt, behavior, *leading):
    # The person's own mode, in the home's settings: "default" asks before running a command.
    (box.home / ".claude").mkdir(mode=0o700, exist_ok=True)
    (box.home / ".claude/settings.json").write_text(json.dumps({"permissions": {"defaultMode": "default"}}))
    box.answer.write_text(claude_decision(behavior))
    arguments, environment = box.settings("claude")
    env = box.environment(ANTHROPIC_BASE_URL=box.base_url, ANTHROPIC_API_KEY="sk-scripted",
                          CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC="1", **environment)
    return box.run([box.programs["claude"], *leading, "-p", prompt, *arguments], env)


def check_claude_finished(box):
    out = run_claude(box, "say hi", "allow")
    stops = box.event_inputs("Stop")
    expect(out.returncode == 0 and "Hello from the scripted model." in out.stdout, "claude printed the reply", out)
    expect(stops and stops[-1].get("last_assistant_message") == "Hello from the scripted model.",
           "Stop carried last_assistant_message", out)
    expect(box.event_inputs("SessionEnd"), "SessionEnd fired", out)
    expect(box.tokens_seen() == {box.token}, "every hook had the launch's token", out)


FIRST_TURN = "remember the word kumquat"


def expect_resumed(box, out, sessions):
    expect(out.returncode == 0, "the resumed session answered", out)
    expect(box.last_request_remembers(), "its request carried the first turn", out)
    if sessions is not None:
        expect(len(sessions) == 2 and sessions[0] == sessions[1], "both turns had one session id", out)


def check_claude_resume(box):
    run_claude(box, FIRST_TURN, "allow")
    out = run_claude(box, "again", "allow", *box.resume("claude"))
    expect_resumed(box, out, [stop.get("session_id") for stop in box.event_inputs("Stop")])


def check_claude_permission(box, behavior):
    marker = box.project / "ran"
    out = run_claude(box, f"RUN: touch {marker}", behavior)
    asks = box.event_inputs("PermissionRequest")
    expect(asks and asks[0].get("tool_name") == "Bash"
           and asks[0].get("tool_input", {}).get("command") == f"touch {marker}",
           "PermissionRequest carried the command", out)
    expect(marker.exists() == (behavior == "allow"), f"the command ran only when allowed ({behavior})", out)
    if behavior == "allow":
        expect(box.event_inputs("PostToolUse"), "PostToolUse followed the allowed command", out)


def codex_argv(box, *more):
    provider = "model_providers.scripted"
    return [box.programs["codex"], "exec", "--skip-git-repo-check",
            "-c", "model_provider=scripted", "-c", f"{provider}.name=scripted",
            "-c", f"{provider}.base_url={box.base_url}/v1", "-c", f"{provider}.wire_api=responses",
            "-c", f"{provider}.env_key=SCRIPTED_KEY", "-c", "model=scripted", *more]


def check_codex_notify(box):
    codex_home = box.root / "codex"
    codex_home.mkdir(mode=0o700)
    arguments, environment = box.settings("codex")
    env = box.environment(CODEX_HOME=str(codex_home), SCRIPTED_KEY="sk-scripted", **environment)
    out = box.run(codex_argv(box, *arguments, "say hi"), env)
    notes = [json.loads(e["argv"][-1]) for e in box.events() if e["event"] == "notify"]
    expect(out.returncode == 0 and "Hello from the scripted model." in out.stdout, "codex printed the reply", out)
    expect(notes and notes[-1].get("type") == "agent-turn-complete"
           and notes[-1].get("last-assistant-message") == "Hello from the scripted model.",
           "notify carried agent-turn-complete with last-assistant-message", out)
    expect(box.tokens_seen() == {box.token}, "notify had the launch's token", out)
    # exec never asks, and skips a hook it has not been told to trust: it only has to parse.
    expect("PermissionRequest" not in out.stderr, "the PermissionRequest hook override was accepted", out)


def check_codex_resume(box):
    codex_home = box.root / "codex"
    codex_home.mkdir(mode=0o700)
    arguments, environment = box.settings("codex")
    env = box.environment(CODEX_HOME=str(codex_home), SCRIPTED_KEY="sk-scripted", **environment)
    box.run(codex_argv(box, *arguments, FIRST_TURN), env)
    # `codex exec` takes the same resume form as the interactive program.
    out = box.run(codex_argv(box, *arguments, *box.resume("codex"), "again"), env)
    threads = [json.loads(e["argv"][-1]).get("thread-id") for e in box.events() if e["event"] == "notify"]
    expect_resumed(box, out, threads)


def gemini_run(box, *argv):
    (box.home / ".gemini").mkdir(mode=0o700, exist_ok=True)
    (box.home / ".gemini/settings.json").write_text(json.dumps(
        {"security": {"auth": {"selectedType": "gemini-api-key"}, "folderTrust": {"enabled": False}},
         "general": {"enableAutoUpdate": False, "enableAutoUpdateNotification": False}}))
    arguments, environment = box.settings("gemini")
    env = box.environment(GEMINI_API_KEY="scripted", GOOGLE_GEMINI_BASE_URL=box.base_url, **environment)
    return box.run([box.programs["gemini"], *arguments, *argv], env)


def check_gemini_resume(box):
    gemini_run(box, "-p", FIRST_TURN)
    out = gemini_run(box, *box.resume("gemini"), "-p", "again")
    expect_resumed(box, out, [after.get("session_id") for after in box.event_inputs("AfterAgent")])


def check_opencode_resume(box):
    box.run([box.programs["opencode"], "run", FIRST_TURN], opencode_environment(box))
    out = box.run([box.programs["opencode"], "run", *box.resume("opencode"), "again"], opencode_environment(box))
    expect_resumed(box, out, None)


def check_gemini_after_agent(box):
    # What the person's own settings hold for an API key offline; the launch's file adds hooks.
    # Left on, its updater installs a newer version globally for the cached Node.js it runs on.
    (box.home / ".gemini").mkdir(mode=0o700)
    (box.home / ".gemini/settings.json").write_text(json.dumps(
        {"security": {"auth": {"selectedType": "gemini-api-key"}, "folderTrust": {"enabled": False}},
         "general": {"enableAutoUpdate": False, "enableAutoUpdateNotification": False}}))
    arguments, environment = box.settings("gemini")
    env = box.environment(GEMINI_API_KEY="scripted", GOOGLE_GEMINI_BASE_URL=box.base_url, **environment)
    out = box.run([box.programs["gemini"], *arguments, "-p", "say hi"], env)
    after = box.event_inputs("AfterAgent")
    expect(out.returncode == 0 and "Hello from the scripted model." in out.stdout, "gemini printed the reply", out)
    expect(after and after[-1].get("prompt_response") == "Hello from the scripted model.",
           "AfterAgent carried prompt_response", out)
    expect(box.tokens_seen() == {box.token}, "every hook had the launch's token", out)


def opencode_environment(box, **extra):
    config = {
        "provider": {"scripted": {"npm": "@ai-sdk/openai-compatible",
                                  "options": {"baseURL": box.base_url + "/v1", "apiKey": "sk-scripted"},
                                  "models": {"scripted": {"tool_call": True}}}},
        "model": "scripted/scripted", "small_model": "scripted/scripted", "permission": {"bash": "ask"},
    }
    return box.environment(OPENCODE_CONFIG_CONTENT=json.dumps(config), OPENCODE_DISABLE_MODELS_FETCH="1",
                           OPENCODE_DISABLE_AUTOUPDATE="1", OPENCODE_DISABLE_LSP_DOWNLOAD="1", **extra)


def check_opencode_run(box):
    out = box.run([box.programs["opencode"], "run", "say hi"], opencode_environment(box))
    expect(out.returncode == 0 and "Hello from the scripted model." in out.stdout, "opencode run printed the reply", out)


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_opencode_serve(box):
    """`opencode serve` with a followed launch's settings: the process, its port and its log."""
    arguments, environment = box.settings("opencode", free_port())
    port = arguments[arguments.index("--port") + 1]
    server_log = box.root / "opencode-serve.log"
    with open(server_log, "w") as log:
        server = subprocess.Popen([box.programs["opencode"], "serve", *arguments], cwd=box.project,
                                  env=opencode_environment(box, **environment), stdin=subprocess.DEVNULL,
                                  stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    return server, port, server_log


def check_opencode_permission(box):
    """The local server's event stream asks; its reply call answers, never keystrokes."""
    server, port, server_log = start_opencode_serve(box)
    url = f"http://127.0.0.1:{port}"
    auth = "Basic " + base64.b64encode(f"opencode:{box.token}".encode()).decode()
    marker = box.project / "ran"
    events = []
    try:
        deadline = time.monotonic() + RUN_SECONDS
        while True:
            try:
                # A request the server takes before it is ready can hang: ask again.
                request(url + "/doc", auth=auth, timeout=5)
                break
            except OSError as error:
                if time.monotonic() > deadline or server.poll() is not None:
                    expect(False, f"opencode serve answered /doc ({error}; exit {server.returncode})", None)
                    return print("        server: " + server_log.read_text()[-800:].replace("\n", "\n        "))
                time.sleep(0.2)
        try:
            request(url + "/doc")
            expect(False, "the server refuses a caller without the launch's token", None)
        except urllib.error.HTTPError as error:
            expect(error.code == 401, "the server refuses a caller without the launch's token", None)
        stream = urllib.request.urlopen(urllib.request.Request(url + "/event", headers={"Authorization": auth}),
                                        timeout=RUN_SECONDS)
        session = request(url + "/session", {}, auth)["id"]
        threading.Thread(target=request, daemon=True, args=(
            f"{url}/session/{session}/message", {"parts": [{"type": "text", "text": f"RUN: touch {marker}"}]},
            auth)).start()
        for raw in stream:
            line = raw.decode().strip()
            if not line.startswith("data:"):
                continue
            event = json.loads(line[5:])
            events.append(event.get("type"))
            props = event.get("properties", {})
            if event.get("type") == "permission.asked":
                expect(props.get("sessionID") == session and props.get("metadata", {}).get("command") == f"touch {marker}",
                       "permission.asked carried the session and the command", None)
                request(f"{url}/permission/{props['id']}/reply", {"reply": "once"}, auth)
            if event.get("type") == "session.idle" and props.get("sessionID") == session:
                break
        expect("permission.replied" in events, "permission.replied followed the reply", None)
        if "permission.replied" not in events:
            print("        events: " + " ".join(events))
        expect(marker.exists(), "the command ran once allowed through the reply call", None)
    finally:
        os.killpg(server.pid, 15)
        server.wait()


def check_opencode_events(box, answer):
    """The app's own stream client and hub follow the real server: the request is heard and
    answered through the reply call, and the finished turn carries its last message."""
    server, port, server_log = start_opencode_serve(box)
    url = f"http://127.0.0.1:{port}"
    auth = "Basic " + base64.b64encode(f"opencode:{box.token}".encode()).decode()
    marker = box.project / "ran"
    follower = subprocess.Popen([str(Path(box.signal_settings).parent / "opencode_events"), port, answer],
                                env={**os.environ, "OVRAMAC_FOLLOW_TOKEN": box.token}, stdout=subprocess.PIPE,
                                text=True)
    lines = []
    try:
        first = follower.stdout.readline()
        lines.append(first.strip())
        expect('"streaming"' in first, "the app's client opened the stream once the server answered", None)
        if '"streaming"' not in first:
            return print("        server: " + server_log.read_text()[-800:].replace("\n", "\n        "))
        session = request(url + "/session", {}, auth)["id"]
        threading.Thread(target=request, daemon=True, args=(
            f"{url}/session/{session}/message", {"parts": [{"type": "text", "text": f"RUN: touch {marker}"}]},
            auth)).start()
        out, _ = follower.communicate(timeout=RUN_SECONDS)
        lines += out.splitlines()
        signals = [json.loads(line) for line in lines[1:]]
        asks = [s for s in signals if s.get("kind") == "asks"]
        expect(asks and asks[0]["text"] == f"touch {marker}" and asks[0]["answerable"],
               "the hub heard the request with its command", None)
        expect({"answered": True} in signals, f"the phone's {answer} went back through the hub", None)
        finished = [s for s in signals if s.get("kind") == "finished"]
        reply = "Ran it." if answer == "allow" else None
        expect(finished and finished[-1]["session"] == session and (reply is None or finished[-1]["text"] == reply),
               "the finished turn carried the last message", None)
        expect(marker.exists() == (answer == "allow"), f"the command ran only if allowed ({answer})", None)
    finally:
        if follower.poll() is None:
            follower.kill()
            follower.wait()
        if failures:
            print("        client: " + " | ".join(lines)[-800:])
        os.killpg(server.pid, 15)
        server.wait()


def request(url, body=None, auth=None, timeout=RUN_SECONDS):
    headers = {"Content-Type": "application/json"}
    if auth:
        headers["Authorization"] = auth
    data = None if body is None else json.dumps(body).encode()
    with urllib.request.urlopen(urllib.request.Request(url, data=data, headers=headers), timeout=timeout) as reply:
        text = reply.read()
    try:
        return json.loads(text) if text else None
    except ValueError:
        return text


failures = []


def expect(condition, what, out):
    print(("  ok    " if condition else "  FAIL  ") + what)
    if not condition:
        failures.append(what)
        if out is not None:
            print("        stdout: " + out.stdout[-800:].replace("\n", "\n        "))
            print("        stderr: " + out.stderr[-800:].replace("\n", "\n        "))


CASES = [
    ("claude: a finished turn", check_claude_finished),
    ("claude: a command allowed by the PermissionRequest hook", lambda box: check_claude_permission(box, "allow")),
    ("claude: a command denied by the PermissionRequest hook", lambda box: check_claude_permission(box, "deny")),
    ("codex: notify on a finished turn", check_codex_notify),
    ("gemini: AfterAgent on a finished turn", check_gemini_after_agent),
    ("opencode: a finished run", check_opencode_run),
    ("opencode: a permission answered through the local server", check_opencode_permission),
    ("opencode: the app's stream client allows through the reply call", lambda box: check_opencode_events(box, "allow")),
    ("opencode: the app's stream client denies through the reply call", lambda box: check_opencode_events(box, "deny")),
    ("claude: a resumed session", check_claude_resume),
    ("codex: a resumed session", check_codex_resume),
    ("gemini: a resumed session", check_gemini_resume),
    ("opencode: a resumed session", check_opencode_resume),
]


def main():
    programs = dict(line.split("=", 1) for line in Path(sys.argv[1]).read_text().split())
    signal_settings = sys.argv[2]
    only = sys.argv[3:]
    for name, case in CASES:
        if only and not any(word in name for word in only):
            continue
        print(name)
        # Gemini CLI refuses a settings file below any folder others can write, /tmp included,
        # so the sandboxes live in the cache folder beside the programs.
        box = Sandbox(programs, Path(sys.argv[1]).parent / "runs", signal_settings)
        try:
            case(box)
        except Exception as error:  # a case that breaks is a failed case, and the others still run
            expect(False, f"{name}: {type(error).__name__}: {error}", None)
        finally:
            box.close()
    print("real agents: " + ("all cases passed" if not failures else f"{len(failures)} checks failed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
