#!/usr/bin/env python3
"""A scripted model server on 127.0.0.1 for the real agent programs, offline.

It speaks just enough of four wire formats for one turn each: Anthropic messages (Claude Code),
OpenAI responses (Codex), OpenAI chat completions (OpenCode) and Gemini generateContent (Gemini
CLI), streamed the way each program asks. The script is in the newest user message:
  "RUN: <command>"  asks the program's shell tool to run <command>;
  anything else     gets the text reply below.
A turn that hands back a tool's result gets "Ran it." so the agent's turn ends. Codex's own
side turn that writes a title for the session gets "Scripted title", so that what a finished turn
told can be told apart from it.

Usage: model_server.py PORT_FILE LOG_FILE
Writes the port it listens on to PORT_FILE, and one JSON line per request to LOG_FILE
(method, path, the script it followed, and whether it carries the word "kumquat", which a first
turn is given so that a resumed session's next request shows it was taken up).
"""

import json
import re
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

TEXT_REPLY = "Hello from the scripted model."
AFTER_TOOL_REPLY = "Ran it."
TITLE_REPLY = "Scripted title"
REMEMBERED = b"kumquat"
RUN = re.compile(r"RUN:\s*(.+?)\s*$", re.S)

log_lock = threading.Lock()


def texts_of(content):
    """The text inside a message's content, in any of the formats' shapes."""
    if isinstance(content, str):
        return content
    if isinstance(content, list):
        return "\n".join(texts_of(part) for part in content)
    if isinstance(content, dict):
        for key in ("text", "content", "parts"):
            if key in content:
                return texts_of(content[key])
    return ""


def decide(last_kind, last_text):
    """("tool", command) or ("text", reply) for a turn whose newest entry is of last_kind."""
    if last_kind == "tool_result":
        return ("text", AFTER_TOOL_REPLY)
    # Claude Code puts system reminders before the prompt in the same message: the last line
    # that asks to run something wins.
    match = None
    for line in last_text.splitlines():
        found = RUN.search(line)
        if found:
            match = found
    if match:
        return ("tool", match.group(1))
    return ("text", TEXT_REPLY)


def anthropic_turn(body):
    for message in reversed(body.get("messages", [])):
        if message.get("role") != "user":
            continue
        content = message.get("content")
        if isinstance(content, list) and any(
            isinstance(p, dict) and p.get("type") == "tool_result" for p in content
        ):
            return decide("tool_result", "")
        return decide("user", texts_of(content))
    return decide("user", "")


def responses_turn(body):
    items = body.get("input", [])
    if isinstance(items, str):
        return decide("user", items)
    for item in reversed(items):
        kind = item.get("type")
        if kind == "function_call_output":
            return decide("tool_result", "")
        if item.get("role") == "user":
            text = texts_of(item.get("content"))
            # Codex sends its environment and instructions as user messages before the prompt.
            if text.lstrip().startswith("<"):
                continue
            if text.startswith("Generate a concise, single-line task title"):
                return ("text", TITLE_REPLY)
            return decide("user", text)
    return decide("user", "")


def chat_turn(body):
    for message in reversed(body.get("messages", [])):
        role = message.get("role")
        if role == "tool":
            return decide("tool_result", "")
        if role == "user":
            return decide("user", texts_of(message.get("content")))
    return decide("user", "")


def gemini_turn(body):
    for content in reversed(body.get("contents", [])):
        parts = content.get("parts", [])
        if any("functionResponse" in p for p in parts):
            return decide("tool_result", "")
        if content.get("role") == "user":
            return decide("user", "\n".join(p.get("text", "") for p in parts))
    return decide("user", "")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, script):
        # Whether the request carries the word a resumed session's first turn was given.
        remembers = REMEMBERED in getattr(self, "raw", b"")
        with log_lock, open(self.server.log_file, "a") as log:
            log.write(json.dumps({"method": self.command, "path": self.path, "script": script,
                                  "remembers": remembers}) + "\n")

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b""
        self.raw = raw
        try:
            return json.loads(raw or b"{}")
        except ValueError:
            return {}

    def send_json(self, value, status=200):
        data = json.dumps(value).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def start_stream(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.send_header("Cache-Control", "no-cache")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True

    def event(self, name, value):
        if name:
            self.wfile.write(f"event: {name}\n".encode())
        data = value if isinstance(value, str) else json.dumps(value)
        self.wfile.write(f"data: {data}\n\n".encode())
        self.wfile.flush()

    def do_GET(self):
        self.record(None)
        if self.path.rstrip("/").endswith("/models"):
            self.send_json({"object": "list", "data": [{"id": "scripted", "object": "model"}], "models": []})
        else:
            self.send_json({})

    def do_HEAD(self):
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_POST(self):
        body = self.read_body()
        path = self.path.split("?")[0]
        if path.endswith("/v1/messages/count_tokens"):
            self.record(None)
            return self.send_json({"input_tokens": 1})
        if path.endswith("/v1/messages"):
            return self.anthropic(body)
        if path.endswith("/responses"):
            return self.openai_responses(body)
        if path.endswith("/chat/completions"):
            return self.chat(body)
        if ":streamGenerateContent" in path:
            return self.gemini(body, stream=True)
        if ":generateContent" in path:
            return self.gemini(body, stream=False)
        if ":countTokens" in path:
            self.record(None)
            return self.send_json({"totalTokens": 1})
        self.record(None)
        self.send_json({"error": {"message": "not scripted: " + path}}, status=404)

    # Anthropic messages, streamed as server-sent events.
    def anthropic(self, body):
        kind, value = anthropic_turn(body)
        self.record([kind, value])
        usage = {"input_tokens": 1, "output_tokens": 1}
        if kind == "tool":
            block = {"type": "tool_use", "id": "toolu_scripted_1", "name": "Bash", "input": {}}
            delta = {"type": "input_json_delta",
                     "partial_json": json.dumps({"command": value, "description": "Run " + value})}
            stop = "tool_use"
            whole = dict(block, input={"command": value, "description": "Run " + value})
        else:
            block = {"type": "text", "text": ""}
            delta = {"type": "text_delta", "text": value}
            stop = "end_turn"
            whole = {"type": "text", "text": value}
        message = {"id": "msg_scripted", "type": "message", "role": "assistant",
                   "model": body.get("model", "scripted"), "stop_sequence": None}
        if not body.get("stream"):
            return self.send_json(dict(message, content=[whole], stop_reason=stop, usage=usage))
        self.start_stream()
        self.event("message_start", {"type": "message_start",
                                     "message": dict(message, content=[], stop_reason=None, usage=usage)})
        self.event("content_block_start", {"type": "content_block_start", "index": 0, "content_block": block})
        self.event("content_block_delta", {"type": "content_block_delta", "index": 0, "delta": delta})
        self.event("content_block_stop", {"type": "content_block_stop", "index": 0})
        self.event("message_delta", {"type": "message_delta",
                                     "delta": {"stop_reason": stop, "stop_sequence": None},
                                     "usage": {"output_tokens": 1}})
        self.event("message_stop", {"type": "message_stop"})

    # OpenAI responses, streamed; Codex's shell tool is exec_command. The call asks to run outside
    # the sandbox, which is what makes Codex ask the person first when they let it ask.
    def openai_responses(self, body):
        kind, value = responses_turn(body)
        self.record([kind, value])
        if kind == "tool":
            item = {"type": "function_call", "id": "fc_scripted", "call_id": "call_scripted_1",
                    "name": "exec_command", "arguments": json.dumps({"cmd": value, "sandbox_permissions": "require_escalated",
                                                        "justification": "Run " + value})}
        else:
            item = {"type": "message", "role": "assistant", "id": "msg_scripted",
                    "content": [{"type": "output_text", "text": value, "annotations": []}]}
        response = {"id": "resp_scripted", "object": "response", "status": "completed",
                    "model": body.get("model", "scripted"),
                    "usage": {"input_tokens": 1, "input_tokens_details": {"cached_tokens": 0},
                              "output_tokens": 1, "output_tokens_details": {"reasoning_tokens": 0},
                              "total_tokens": 2}}
        self.start_stream()
        self.event("response.created", {"type": "response.created", "response": dict(response, status="in_progress")})
        self.event("response.output_item.added", {"type": "response.output_item.added", "output_index": 0, "item": item})
        if kind == "text":
            self.event("response.output_text.delta", {"type": "response.output_text.delta", "output_index": 0,
                                                      "content_index": 0, "item_id": "msg_scripted", "delta": value})
        self.event("response.output_item.done", {"type": "response.output_item.done", "output_index": 0, "item": item})
        self.event("response.completed", {"type": "response.completed", "response": dict(response, output=[item])})

    # OpenAI chat completions, streamed; OpenCode's shell tool is bash.
    def chat(self, body):
        kind, value = chat_turn(body)
        self.record([kind, value])
        model = body.get("model", "scripted")

        def chunk(delta, finish=None, usage=None):
            value = {"id": "chatcmpl-scripted", "object": "chat.completion.chunk", "created": 0, "model": model,
                     "choices": [{"index": 0, "delta": delta, "finish_reason": finish}]}
            if usage:
                value["usage"] = usage
            return value

        if kind == "tool":
            call = {"index": 0, "id": "call_scripted_1", "type": "function",
                    "function": {"name": "bash",
                                 "arguments": json.dumps({"command": value, "description": "Run " + value})}}
            delta, finish = {"role": "assistant", "tool_calls": [call]}, "tool_calls"
        else:
            delta, finish = {"role": "assistant", "content": value}, "stop"
        usage = {"prompt_tokens": 1, "completion_tokens": 1, "total_tokens": 2}
        if not body.get("stream"):
            message = {"role": "assistant", "content": delta.get("content")}
            if kind == "tool":
                message["tool_calls"] = [dict(call) for call in delta["tool_calls"]]
            return self.send_json({"id": "chatcmpl-scripted", "object": "chat.completion", "created": 0,
                                   "model": model, "usage": usage,
                                   "choices": [{"index": 0, "message": message, "finish_reason": finish}]})
        self.start_stream()
        self.event(None, chunk(delta))
        self.event(None, chunk({}, finish, usage))
        self.event(None, "[DONE]")

    # Gemini generateContent; the routing and next-speaker calls ask for JSON in the text.
    def gemini(self, body, stream):
        config = body.get("generationConfig") or body.get("generation_config") or {}
        wants_json = config.get("responseMimeType") == "application/json" or "responseJsonSchema" in config
        if wants_json:
            self.record(["json", None])
            part = {"text": json.dumps({"reasoning": "scripted", "complexity_reasoning": "scripted", "complexity_score": 10,
                                        "model_choice": "flash", "next_speaker": "user"})}
        else:
            kind, value = gemini_turn(body)
            self.record([kind, value])
            if kind == "tool":
                part = {"functionCall": {"name": "run_shell_command",
                                         "args": {"command": value, "description": "Run " + value}}}
            else:
                part = {"text": value}
        response = {"candidates": [{"content": {"role": "model", "parts": [part]}, "finishReason": "STOP",
                                    "index": 0}],
                    "usageMetadata": {"promptTokenCount": 1, "candidatesTokenCount": 1, "totalTokenCount": 2},
                    "modelVersion": "scripted"}
        if not stream:
            return self.send_json(response)
        self.start_stream()
        self.event(None, response)


def main():
    port_file, log_file = sys.argv[1], sys.argv[2]
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.log_file = log_file
    with open(port_file + ".partial", "w") as out:
        out.write(str(server.server_address[1]))
    import os
    os.replace(port_file + ".partial", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
