#!/usr/bin/env bash
# Makes a release: the update package (a .tar.gz of the application folder),
# its minisign signature and the release manifest the updater reads.
# See scripts/RELEASING.md.
set -euo pipefail

usage() {
  cat >&2 <<'TEXT'
usage: scripts/release.sh --version VERSION --secret-key FILE --base-url URL
                          [--notes TEXT | --notes-file FILE] [--out DIR]
                          [--bundle DIR [--public-key FILE]]

  --version     the version being released; must be the project's version
                (CMakeLists.txt) unless --bundle is given
  --secret-key  the minisign secret key that signs the package (kept outside
                the repository; minisign asks for its password)
  --base-url    the HTTPS folder the package will be served from; the
                manifest names <base-url>/<package file>
  --notes       release notes for the manifest (or --notes-file)
  --out         where the three files go (default build/releases/VERSION)
  --bundle      package this application folder instead of building the
                release preset; --public-key then names the minisign public
                key file the signature is checked against
TEXT
  exit 2
}

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
version="" secret_key="" base_url="" notes="" out="" bundle="" public_key=""
while (($#)); do
  case "$1" in
    --version) version="${2-}"; shift 2 ;;
    --secret-key) secret_key="${2-}"; shift 2 ;;
    --base-url) base_url="${2-}"; shift 2 ;;
    --notes) notes="${2-}"; shift 2 ;;
    --notes-file) notes="$(cat "${2-}")"; shift 2 ;;
    --out) out="${2-}"; shift 2 ;;
    --bundle) bundle="${2-}"; shift 2 ;;
    --public-key) public_key="${2-}"; shift 2 ;;
    -h|--help) usage ;;
    *) echo "release: unknown option $1" >&2; usage ;;
  esac
done
die() { echo "release: $*" >&2; exit 1; }
[ -n "$version" ] && [ -n "$secret_key" ] && [ -n "$base_url" ] || usage

# The updater reads the version as a semantic version, a leading "v" allowed.
semver='^v?(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$'
[[ "$version" =~ $semver ]] || die "$version is not a semantic version"
[[ "$base_url" =~ ^https://[^/]+ ]] || die "the base URL must be an HTTPS address"
[ -f "$secret_key" ] || die "no secret key at $secret_key"
base_url="${base_url%/}"
out="${out:-$root/build/releases/$version}"

work="$(mktemp -d "${TMPDIR:-/tmp}/vellora-release-XXXXXX")"
trap 'rm -rf "$work"' EXIT

if [ -z "$bundle" ]; then
  project_version="$(sed -n 's/^project(vellora VERSION \([^ )]*\).*/\1/p' "$root/CMakeLists.txt")"
  [ "${version#v}" = "$project_version" ] ||
    die "the project's version is $project_version: set it in CMakeLists.txt before releasing $version"
  cd "$root"
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)"
  cmake --install build/release --component bundle --prefix "$work/stage" --strip >/dev/null
  bundle_dir="$(sed -n 's/^VELLORA_INSTALL_BUNDLE_DIR:[A-Z]*=//p' build/release/CMakeCache.txt)"
  bundle="$work/stage/${bundle_dir:-lib/vellora}"
  # The key the built program trusts: a package it would refuse is no release.
  key_base64="$(sed -n 's/^VELLORA_UPDATE_PUBLIC_KEY:[A-Z]*=//p' build/release/CMakeCache.txt)"
  public_key="$work/public.key"
  printf '%s' "$key_base64" | base64 -d >"$public_key" || die "the build's update public key is not base64"
fi
[ -d "$bundle" ] || die "no application folder at $bundle"
[ -f "$bundle/bin/vellora" ] && [ -x "$bundle/bin/vellora" ] ||
  die "$bundle/bin/vellora is missing or not executable"

# One top folder "vellora", files in name order, no owner names: the same
# folder gives the same archive.
package_name="vellora-$version-linux-x86_64.tar.gz"
# Everything is made in the work folder and moved out once it all succeeded.
made="$work/out"
mkdir -p "$made"
package="$made/$package_name"
cp -a "$bundle" "$work/vellora"
timestamp="${SOURCE_DATE_EPOCH:-$(date +%s)}"
tar -C "$work" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$timestamp" \
  --format=gnu -cf - vellora | gzip -9n >"$package"

# The trusted comment is signed with the package: the updater checks the
# version and file name in it against the manifest.
signature="$package.minisig"
minisign -S -s "$secret_key" -m "$package" -x "$signature" \
  -t "timestamp:$timestamp"$'\t'"file:$package_name"$'\t'"version:$version" ||
  die "signing failed"
if [ -n "$public_key" ]; then
  minisign -V -q -p "$public_key" -m "$package" -x "$signature" ||
    die "the signature does not verify with the public key $public_key"
fi

python3 - "$made/latest.json" "$version" "$notes" "$timestamp" "$base_url/$package_name" \
  "$signature" <<'PY'
import base64, datetime, json, sys
path, version, notes, timestamp, url, signature = sys.argv[1:]
with open(signature, "rb") as f:
    signature_text = base64.b64encode(f.read()).decode("ascii")
pub_date = datetime.datetime.fromtimestamp(int(timestamp), datetime.timezone.utc)
manifest = {
    "version": version,
    "notes": notes,
    "pub_date": pub_date.strftime("%Y-%m-%dT%H:%M:%SZ"),
    "platforms": {"linux-x86_64": {"url": url, "signature": signature_text}},
}
with open(path, "w") as f:
    json.dump(manifest, f, indent=2)
    f.write("\n")
PY

mkdir -p "$out"
for file in "$package_name" "$package_name.minisig" latest.json; do
  mv -f "$made/$file" "$out/$file"
done
package="$out/$package_name"
signature="$package.minisig"

echo "release: $package ($(stat -c %s "$package") bytes)"
echo "release: $signature"
echo "release: $out/latest.json"
