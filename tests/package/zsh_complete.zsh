# zsh's completion of command lines, as Tab gives it, without a person at a terminal:
#   zsh -f zsh_complete.zsh FUNCTION_DIR DIRECTORY LINE...
# Each LINE is typed into an interactive zsh (on a pseudo-terminal of zsh/zpty) started in
# DIRECTORY with FUNCTION_DIR first in fpath and compinit run, and completed as at the end of
# the line. Printed for each LINE: every match offered, as the listing shows it (with its
# description where there is one), one per line, then "== " and the line as completion left it.
zmodload zsh/zpty || exit 1
fdir=$1 directory=$2
shift 2
out=$(mktemp -d "${TMPDIR:-/tmp}/zorv-zsh.XXXXXX")
trap 'zpty -d shell 2>/dev/null; rm -rf $out' EXIT

zpty -b shell zsh -f -i
zpty -w shell "PS1='' PROMPT_EOL_MARK=''; cd ${(q)directory}; fpath=(${(q)fdir} \$fpath); autoload -Uz compinit; compinit -u -D"
# compadd as the completion functions call it, also writing down each match it adds (the
# calls with -O, -A or -D only collect matches, they add none).
zpty -w shell "compadd() {
  if (( \${@[(I)-[OAD]]} )); then builtin compadd \"\$@\"; return; fi
  local -a hits shown; local i
  builtin compadd -O hits \"\$@\"
  (( \${@[(I)-d]} )) && shown=(\"\${(@P)\${@[\${@[(i)-d]}+1]}}\")
  for (( i = 1; i <= \$#hits; i++ )) print -r -- \"\${shown[i]:-\$hits[i]}\" >> $out/matches
  builtin compadd \"\$@\"
}"
zpty -w shell "record() { zle complete-word; print -r -- \"== \$BUFFER\" >> $out/matches; zle kill-whole-line; }; zle -N record; bindkey '^T' record"
for line in "$@"; do
  zpty -w -n shell "$line"$'\C-t'
done
zpty -w shell "print -r -- '== end' >> $out/matches"
for i in {1..200}; do
  [[ -f $out/matches ]] && grep -qx '== end' $out/matches && break
  sleep 0.05
done
grep -vx '== end' $out/matches
