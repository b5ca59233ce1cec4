"""Signs one S3 request with botocore, as an independent check of the client.

Asked by server_host.py with a JSON object: method, host, path (the key
before encoding, possibly with a query after its last "?"), headers (name to
value, without Authorization), access, secret, region, time
("%Y%m%dT%H%M%SZ"). Answers the canonical request, the string to sign and
the signature, each ended by a NUL byte.
"""
import json
from urllib.parse import quote, unquote

from botocore.auth import S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials


def answer(question):
    ask = json.loads(question)
    path, _, query = ask["path"].rpartition("?") if "?" in ask["path"] else (ask["path"], "", "")
    params = []
    for piece in query.split("&"):
        if piece:
            name, _, value = unquote(piece).partition("=")
            params.append((name, value))
    url = "https://" + ask["host"] + quote(path if path.startswith("/") else "/" + path, safe="/~")
    request = AWSRequest(method=ask["method"], url=url, headers=ask["headers"], params=params)
    request.context["timestamp"] = ask["time"]
    auth = S3SigV4Auth(Credentials(ask["access"], ask["secret"]), "s3", ask["region"])
    canonical = auth.canonical_request(request)
    string = auth.string_to_sign(request, canonical)
    return canonical + "\0" + string + "\0" + auth.signature(string, request) + "\0"
