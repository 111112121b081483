#!/usr/bin/env python3
"""The winget and Scoop manifests of a release against the schemas their projects publish
(kept in packaging/schemas/), and against the files they describe
(scripts/test-stages/60-release.sh runs it):

    manifests_test.py DIST VERSION

Each manifest is valid under its schema, names the version, and gives the address and the
SHA-256 of the release's own installer (winget) or zip (Scoop); the winget manifest names the
installer's product code.
"""
import hashlib
import json
import os
import subprocess
import sys

import jsonschema
import yaml

dist, version = sys.argv[1:]
schemas = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging", "schemas")


def fail(message):
    sys.exit(f"FAIL: {message}")


def schema(name):
    with open(os.path.join(schemas, name)) as text:
        return json.load(text)


def sha256(name):
    with open(os.path.join(dist, name), "rb") as data:
        return hashlib.sha256(data.read()).hexdigest()


def valid(manifest, validator_class, schema_name):
    errors = sorted(validator_class(schema(schema_name)).iter_errors(manifest), key=str)
    if errors:
        fail(f"not valid under {schema_name}: " + "; ".join(e.message for e in errors))


msi = f"wayfold-{version}-windows-x64.msi"
zip_name = f"wayfold-{version}-windows-x64.zip"

with open(os.path.join(dist, f"wayfold-{version}.winget.yaml")) as text:
    winget = yaml.safe_load(text)
valid(winget, jsonschema.Draft202012Validator, "winget-manifest.singleton.1.6.0.schema.json")
installer = winget["Installers"][0]
product_code = subprocess.run(["msiinfo", "export", os.path.join(dist, msi), "Property"], capture_output=True,
                              text=True, check=True).stdout
product_code = next(line.split("\t")[1].strip() for line in product_code.splitlines() if line.startswith("ProductCode\t"))
if (winget["PackageVersion"], installer["InstallerUrl"].rsplit("/", 1)[1], installer["InstallerSha256"].lower(),
        installer["ProductCode"]) != (version, msi, sha256(msi), product_code):
    fail(f"the winget manifest does not describe {msi}: {winget}")
print(f"ok: the winget manifest is valid and names {msi}, its SHA-256 and product code {product_code}")

with open(os.path.join(dist, f"wayfold-{version}.scoop.json")) as text:
    scoop = json.load(text)
valid(scoop, jsonschema.Draft7Validator, "scoop-manifest.schema.json")
package = scoop["architecture"]["64bit"]
if (scoop["version"], package["url"].rsplit("/", 1)[1], package["hash"]) != (version, zip_name, sha256(zip_name)):
    fail(f"the Scoop manifest does not describe {zip_name}: {scoop}")
print(f"ok: the Scoop manifest is valid and names {zip_name} and its SHA-256")
