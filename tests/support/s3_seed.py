"""Makes a bucket with empty folders in the tests' S3 server, as another
client of the same account would: through the signing front over HTTPS,
path-style, with botocore.

  s3_seed.py ENDPOINT CA_FILE ACCESS_KEY_ID SECRET_FILE BUCKET FOLDER...
"""
import sys

import botocore.session
from botocore.config import Config


def main():
    endpoint, ca_file, access, secret_file, bucket, *folders = sys.argv[1:]
    with open(secret_file, encoding="utf-8") as stream:
        secret = stream.read().strip()
    client = botocore.session.get_session().create_client(
        "s3", region_name="us-east-1", endpoint_url=endpoint, verify=ca_file,
        aws_access_key_id=access, aws_secret_access_key=secret,
        config=Config(s3={"addressing_style": "path"}))
    client.create_bucket(Bucket=bucket)
    for folder in folders:
        client.put_object(Bucket=bucket, Key=folder.rstrip("/") + "/", Body=b"")


if __name__ == "__main__":
    main()
