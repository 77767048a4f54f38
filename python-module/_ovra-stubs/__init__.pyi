# Types of the extension module `_ovra`, for type checkers and editors (PEP 561 stub package).
# The TypedDicts describe the dicts that the module returns; they exist for type checkers only,
# so import them under `if typing.TYPE_CHECKING:`. A tree or schema argument is typed as broadly
# as the module reads it: any Mapping, or a dataclass instance, holding the dictionary form.
#
# Every node and every math node has a "type" key whose Literal tells its TypedDict apart from the
# others of its union: `if node["type"] == "heading":` narrows a `Node` to a `HeadingNode`, and
# `if expr["type"] == "frac":` a `MathExpr` to a `MathFrac`.
#
# The sixteen block kinds (paragraph to definition_description) share one record in the module, so
# "depth", "ordered", "checked" and "id" may stand on any of them in a tree built by hand; the
# TypedDicts give each kind the keys that the parser and the transforms put there.
#
# The fields that hold nodes spell out the union of all kinds instead of naming `Node` or
# `MathExpr`: checkers narrow a value taken from a field by its "type" only then (pyright does not
# narrow through a recursive alias), and as `Union[...]`, since a chain of `|` in every field
# exhausts pyright's stack. The stub test checks that each spelt-out union names every kind.
#
# A fault inside the library raises an exception of the type InternalError (a traceback names it
# `_ovra.InternalError`), derived from BaseException, not from Exception, so that
# `except Exception` does not hide it. The module holds only its seven functions and `__all__`
# and does not export the type, so neither does this stub, and `except _ovra.InternalError:` fails
# with AttributeError. Catch it with `except BaseException as e:`, check
# `type(e).__name__ == "InternalError"` and re-raise anything else.
#
# `query_all` has one overload per kind name, returning a list of that kind's TypedDict, before the
# general one for any str. Lists are invariant, so a checker takes those overloads for overlapping
# the general one with an incompatible result, which is what they are for; hence the switch below.
# pyright: reportOverlappingOverload=false

from collections.abc import Mapping
from typing import (Any, ClassVar, Literal, NotRequired, Protocol, TypeAlias, TypedDict, Union,
                    overload, type_check_only)

__all__ = [
    "parse",
    "parse_with_defaults",
    "parse_with_transforms",
    "validate",
    "collect_text",
    "query_all",
    "version",
]

# Any dataclass instance (the module reads its fields as a mapping's entries).
@type_check_only
class _DataclassInstance(Protocol):
    __dataclass_fields__: ClassVar[dict[str, Any]]

JsonValue: TypeAlias = None | bool | int | float | str | list[JsonValue] | dict[str, JsonValue]

# A tree or schema argument, read as its dictionary form.
_TreeArgument: TypeAlias = Mapping[str, Any] | _DataclassInstance

# Positions count UTF-8 bytes: `text.encode()[start["offset"]:end["offset"]].decode()` is the
# node's source. Lines and columns start at 1, offsets at 0. The nodes that the table of contents
# makes have the all-zero position.
@type_check_only
class Point(TypedDict):
    column: int
    line: int
    offset: int

@type_check_only
class Position(TypedDict):
    end: Point
    start: Point

# --- The math tree of a formula: 34 kinds, keyed by "type". An optional child is None when
# absent; no key is left out, except "label" of an align row.

Delimiter: TypeAlias = Literal[
    "paren", "bracket", "brace", "angle", "pipe", "double_pipe", "floor", "ceil", "none"]
FracStyle: TypeAlias = Literal["display", "text", "auto"]
AccentKind: TypeAlias = Literal[
    "hat", "tilde", "vec", "dot", "ddot", "bar", "acute", "grave", "breve", "check", "wide_hat",
    "wide_tilde"]
MatrixDelimiters: TypeAlias = Literal["plain", "paren", "bracket", "brace", "pipe", "double_pipe"]
SmashMode: TypeAlias = Literal["top", "bottom", "both"]
MathStyle: TypeAlias = Literal["display", "text", "script", "script_script"]
MathFont: TypeAlias = Literal[
    "roman", "bold", "italic", "bold_italic", "sans_serif", "monospace", "blackboard",
    "calligraphic", "fraktur", "script"]
LimitStyle: TypeAlias = Literal["display_limits", "limits", "no_limits"]
ColumnAlign: TypeAlias = Literal["left", "center", "right"]
OperatorKind: TypeAlias = Literal["binary", "relation", "prefix", "postfix", "large", "punctuation"]

@type_check_only
class MathIdent(TypedDict):
    type: Literal["ident"]
    value: str

@type_check_only
class MathNumber(TypedDict):
    type: Literal["number"]
    value: str  # the number's source text (digits and dots)

@type_check_only
class MathOperator(TypedDict):
    kind: OperatorKind
    symbol: str
    type: Literal["operator"]

@type_check_only
class MathText(TypedDict):
    type: Literal["text"]
    value: str

@type_check_only
class MathRow(TypedDict):
    children: list[Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                         MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                         MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                         MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases,
                         MathArray, MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom,
                         MathVPhantom, MathSmash, MathStyleOverride, MathFontOverride, MathColor,
                         MathChem, MathError]]
    type: Literal["row"]

@type_check_only
class MathFenced(TypedDict):
    body: list[Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                     MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                     MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                     MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                     MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                     MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem,
                     MathError]]
    close: Delimiter
    open: Delimiter
    type: Literal["fenced"]

@type_check_only
class MathSuperscript(TypedDict):
    base: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem, MathError]
    script: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                  MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                  MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                  MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                  MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                  MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem, MathError]
    type: Literal["superscript"]

@type_check_only
class MathSubscript(TypedDict):
    base: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem, MathError]
    script: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                  MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                  MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                  MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                  MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                  MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem, MathError]
    type: Literal["subscript"]

@type_check_only
class MathSubsuperscript(TypedDict):
    base: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem, MathError]
    sub: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced, MathSuperscript,
               MathSubscript, MathSubsuperscript, MathFrac, MathSqrt, MathOverline, MathUnderline,
               MathOverbrace, MathUnderbrace, MathOverset, MathUnderset, MathAccent,
               MathBigOperator, MathMatrix, MathCases, MathArray, MathAlign, MathGather, MathSpace,
               MathPhantom, MathHPhantom, MathVPhantom, MathSmash, MathStyleOverride,
               MathFontOverride, MathColor, MathChem, MathError]
    sup: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced, MathSuperscript,
               MathSubscript, MathSubsuperscript, MathFrac, MathSqrt, MathOverline, MathUnderline,
               MathOverbrace, MathUnderbrace, MathOverset, MathUnderset, MathAccent,
               MathBigOperator, MathMatrix, MathCases, MathArray, MathAlign, MathGather, MathSpace,
               MathPhantom, MathHPhantom, MathVPhantom, MathSmash, MathStyleOverride,
               MathFontOverride, MathColor, MathChem, MathError]
    type: Literal["subsuperscript"]

@type_check_only
class MathFrac(TypedDict):
    denominator: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                       MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                       MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                       MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                       MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                       MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem,
                       MathError]
    numerator: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                     MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                     MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                     MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                     MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                     MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem,
                     MathError]
    style: FracStyle
    type: Literal["frac"]

@type_check_only
class MathSqrt(TypedDict):
    body: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem, MathError]
    index: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                 MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                 MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                 MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                 MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                 MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem, MathError,
                 None]
    type: Literal["sqrt"]

@type_check_only
class MathOverline(TypedDict):
    body: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem, MathError]
    type: Literal["overline"]

@type_check_only
class MathUnderline(TypedDict):
    body: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem, MathError]
    type: Literal["underline"]

@type_check_only
class MathOverbrace(TypedDict):
    annotation: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                      MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                      MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                      MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                      MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                      MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem,
                      MathError, None]
    body: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem, MathError]
    type: Literal["overbrace"]

@type_check_only
class MathUnderbrace(TypedDict):
    annotation: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                      MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                      MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                      MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                      MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                      MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem,
                      MathError, None]
    body: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem, MathError]
    type: Literal["underbrace"]

@type_check_only
class MathOverset(TypedDict):
    base: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem, MathError]
    over: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem, MathError]
    type: Literal["overset"]

@type_check_only
class MathUnderset(TypedDict):
    base: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem, MathError]
    type: Literal["underset"]
    under: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                 MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                 MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                 MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                 MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                 MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem, MathError]

@type_check_only
class MathAccent(TypedDict):
    body: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem, MathError]
    kind: AccentKind
    type: Literal["accent"]

# The "op" of a big operator: an operator without "type".
@type_check_only
class BigOperatorOp(TypedDict):
    kind: OperatorKind
    symbol: str

@type_check_only
class MathBigOperator(TypedDict):
    limits: LimitStyle
    lower: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                 MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                 MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                 MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                 MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                 MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem, MathError,
                 None]
    op: BigOperatorOp
    type: Literal["big_operator"]
    upper: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                 MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                 MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                 MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                 MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                 MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem, MathError,
                 None]

@type_check_only
class MathMatrix(TypedDict):
    delimiters: MatrixDelimiters
    rows: list[list[Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                          MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                          MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                          MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases,
                          MathArray, MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom,
                          MathVPhantom, MathSmash, MathStyleOverride, MathFontOverride, MathColor,
                          MathChem, MathError]]]  # rows may differ in length
    type: Literal["matrix"]

@type_check_only
class CaseRow(TypedDict):
    condition: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                     MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                     MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                     MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                     MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                     MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem,
                     MathError, None]
    expr: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem, MathError]

@type_check_only
class MathCases(TypedDict):
    rows: list[CaseRow]
    type: Literal["cases"]

@type_check_only
class MathArray(TypedDict):
    columns: list[ColumnAlign]
    rows: list[list[Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                          MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                          MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                          MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases,
                          MathArray, MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom,
                          MathVPhantom, MathSmash, MathStyleOverride, MathFontOverride, MathColor,
                          MathChem, MathError]]]
    type: Literal["array"]

@type_check_only
class AlignRow(TypedDict):
    cells: list[Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                      MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                      MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                      MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                      MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                      MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem,
                      MathError]]
    label: NotRequired[str]

@type_check_only
class MathAlign(TypedDict):
    numbered: bool
    rows: list[AlignRow]
    type: Literal["align"]

@type_check_only
class MathGather(TypedDict):
    numbered: bool
    rows: list[Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                     MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                     MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                     MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                     MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                     MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem,
                     MathError]]
    type: Literal["gather"]

# Exactly one amount besides "type": a fixed one whose value is None, or "custom" with its text.
@type_check_only
class MathSpace(TypedDict):
    custom: NotRequired[str]
    medium: NotRequired[None]
    neg_thin: NotRequired[None]
    q_quad: NotRequired[None]
    quad: NotRequired[None]
    thick: NotRequired[None]
    thin: NotRequired[None]
    type: Literal["space"]

@type_check_only
class MathPhantom(TypedDict):
    body: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem, MathError]
    type: Literal["phantom"]

@type_check_only
class MathHPhantom(TypedDict):
    body: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem, MathError]
    type: Literal["h_phantom"]

@type_check_only
class MathVPhantom(TypedDict):
    body: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem, MathError]
    type: Literal["v_phantom"]

@type_check_only
class MathSmash(TypedDict):
    body: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem, MathError]
    mode: SmashMode
    type: Literal["smash"]

@type_check_only
class MathStyleOverride(TypedDict):
    body: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem, MathError]
    style: MathStyle
    type: Literal["style_override"]

@type_check_only
class MathFontOverride(TypedDict):
    body: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem, MathError]
    font: MathFont
    type: Literal["font_override"]

@type_check_only
class MathColor(TypedDict):
    body: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem, MathError]
    color: str
    type: Literal["color"]

@type_check_only
class MathChem(TypedDict):
    type: Literal["chem"]
    value: str

# A construct that did not parse: its source text (may be empty) and the reason.
@type_check_only
class MathError(TypedDict):
    message: str
    raw: str
    type: Literal["error"]

MathExpr: TypeAlias = (
    MathIdent | MathNumber | MathOperator | MathText | MathRow | MathFenced | MathSuperscript
    | MathSubscript | MathSubsuperscript | MathFrac | MathSqrt | MathOverline | MathUnderline
    | MathOverbrace | MathUnderbrace | MathOverset | MathUnderset | MathAccent | MathBigOperator
    | MathMatrix | MathCases | MathArray | MathAlign | MathGather | MathSpace | MathPhantom
    | MathHPhantom | MathVPhantom | MathSmash | MathStyleOverride | MathFontOverride | MathColor
    | MathChem | MathError
)

# --- Document nodes: 30 kinds, keyed by "type".

@type_check_only
class TextNode(TypedDict):
    position: Position
    type: Literal["text"]
    value: str

@type_check_only
class CodeInlineNode(TypedDict):
    lang: NotRequired[str]
    position: Position
    type: Literal["code_inline"]
    value: str

@type_check_only
class CodeBlockNode(TypedDict):
    caption: NotRequired[str]
    diff: NotRequired[bool]
    highlight: NotRequired[list[int]]
    lang: NotRequired[str]
    meta: NotRequired[str]
    position: Position
    showLineNumbers: NotRequired[bool]
    title: NotRequired[str]
    type: Literal["code_block"]
    value: str

@type_check_only
class ParagraphNode(TypedDict):
    children: list[Union[TextNode, CodeInlineNode, CodeBlockNode, ParagraphNode, HeadingNode,
                         ListNode, ListItemNode, BlockquoteNode, ThematicBreakNode, HtmlNode,
                         TableNode, TableRowNode, TableCellNode, LinkNode, ImageNode, EmphasisNode,
                         StrongNode, StrikethroughNode, DefinitionListNode, DefinitionTermNode,
                         DefinitionDescriptionNode, FootnoteDefinitionNode, FootnoteReferenceNode,
                         MathInlineNode, MathDisplayNode, CitationNode, CrossRefNode,
                         ComponentNode, VariableNode, ErrorNode]]
    position: Position
    type: Literal["paragraph"]

@type_check_only
class HeadingNode(TypedDict):
    children: list[Union[TextNode, CodeInlineNode, CodeBlockNode, ParagraphNode, HeadingNode,
                         ListNode, ListItemNode, BlockquoteNode, ThematicBreakNode, HtmlNode,
                         TableNode, TableRowNode, TableCellNode, LinkNode, ImageNode, EmphasisNode,
                         StrongNode, StrikethroughNode, DefinitionListNode, DefinitionTermNode,
                         DefinitionDescriptionNode, FootnoteDefinitionNode, FootnoteReferenceNode,
                         MathInlineNode, MathDisplayNode, CitationNode, CrossRefNode,
                         ComponentNode, VariableNode, ErrorNode]]
    depth: int  # 1 to 6
    id: NotRequired[str]  # set by the auto-slug transform
    position: Position
    type: Literal["heading"]

@type_check_only
class ListNode(TypedDict):
    children: list[Union[TextNode, CodeInlineNode, CodeBlockNode, ParagraphNode, HeadingNode,
                         ListNode, ListItemNode, BlockquoteNode, ThematicBreakNode, HtmlNode,
                         TableNode, TableRowNode, TableCellNode, LinkNode, ImageNode, EmphasisNode,
                         StrongNode, StrikethroughNode, DefinitionListNode, DefinitionTermNode,
                         DefinitionDescriptionNode, FootnoteDefinitionNode, FootnoteReferenceNode,
                         MathInlineNode, MathDisplayNode, CitationNode, CrossRefNode,
                         ComponentNode, VariableNode, ErrorNode]]
    ordered: NotRequired[bool]  # on every parsed list; not on the table of contents' lists
    position: Position
    type: Literal["list"]

@type_check_only
class ListItemNode(TypedDict):
    checked: NotRequired[bool]  # task-list items
    children: list[Union[TextNode, CodeInlineNode, CodeBlockNode, ParagraphNode, HeadingNode,
                         ListNode, ListItemNode, BlockquoteNode, ThematicBreakNode, HtmlNode,
                         TableNode, TableRowNode, TableCellNode, LinkNode, ImageNode, EmphasisNode,
                         StrongNode, StrikethroughNode, DefinitionListNode, DefinitionTermNode,
                         DefinitionDescriptionNode, FootnoteDefinitionNode, FootnoteReferenceNode,
                         MathInlineNode, MathDisplayNode, CitationNode, CrossRefNode,
                         ComponentNode, VariableNode, ErrorNode]]
    depth: NotRequired[int]  # table-of-contents entries: the level of their heading
    position: Position
    type: Literal["list_item"]

@type_check_only
class BlockquoteNode(TypedDict):
    children: list[Union[TextNode, CodeInlineNode, CodeBlockNode, ParagraphNode, HeadingNode,
                         ListNode, ListItemNode, BlockquoteNode, ThematicBreakNode, HtmlNode,
                         TableNode, TableRowNode, TableCellNode, LinkNode, ImageNode, EmphasisNode,
                         StrongNode, StrikethroughNode, DefinitionListNode, DefinitionTermNode,
                         DefinitionDescriptionNode, FootnoteDefinitionNode, FootnoteReferenceNode,
                         MathInlineNode, MathDisplayNode, CitationNode, CrossRefNode,
                         ComponentNode, VariableNode, ErrorNode]]
    position: Position
    type: Literal["blockquote"]

@type_check_only
class ThematicBreakNode(TypedDict):
    children: list[Union[TextNode, CodeInlineNode, CodeBlockNode, ParagraphNode, HeadingNode,
                         ListNode, ListItemNode, BlockquoteNode, ThematicBreakNode, HtmlNode,
                         TableNode, TableRowNode, TableCellNode, LinkNode, ImageNode, EmphasisNode,
                         StrongNode, StrikethroughNode, DefinitionListNode, DefinitionTermNode,
                         DefinitionDescriptionNode, FootnoteDefinitionNode, FootnoteReferenceNode,
                         MathInlineNode, MathDisplayNode, CitationNode, CrossRefNode,
                         ComponentNode, VariableNode, ErrorNode]]
    position: Position
    type: Literal["thematic_break"]

@type_check_only
class HtmlNode(TypedDict):
    children: list[Union[TextNode, CodeInlineNode, CodeBlockNode, ParagraphNode, HeadingNode,
                         ListNode, ListItemNode, BlockquoteNode, ThematicBreakNode, HtmlNode,
                         TableNode, TableRowNode, TableCellNode, LinkNode, ImageNode, EmphasisNode,
                         StrongNode, StrikethroughNode, DefinitionListNode, DefinitionTermNode,
                         DefinitionDescriptionNode, FootnoteDefinitionNode, FootnoteReferenceNode,
                         MathInlineNode, MathDisplayNode, CitationNode, CrossRefNode,
                         ComponentNode, VariableNode, ErrorNode]]
    position: Position
    type: Literal["html"]

@type_check_only
class TableNode(TypedDict):
    children: list[Union[TextNode, CodeInlineNode, CodeBlockNode, ParagraphNode, HeadingNode,
                         ListNode, ListItemNode, BlockquoteNode, ThematicBreakNode, HtmlNode,
                         TableNode, TableRowNode, TableCellNode, LinkNode, ImageNode, EmphasisNode,
                         StrongNode, StrikethroughNode, DefinitionListNode, DefinitionTermNode,
                         DefinitionDescriptionNode, FootnoteDefinitionNode, FootnoteReferenceNode,
                         MathInlineNode, MathDisplayNode, CitationNode, CrossRefNode,
                         ComponentNode, VariableNode, ErrorNode]]
    position: Position
    type: Literal["table"]

@type_check_only
class TableRowNode(TypedDict):
    children: list[Union[TextNode, CodeInlineNode, CodeBlockNode, ParagraphNode, HeadingNode,
                         ListNode, ListItemNode, BlockquoteNode, ThematicBreakNode, HtmlNode,
                         TableNode, TableRowNode, TableCellNode, LinkNode, ImageNode, EmphasisNode,
                         StrongNode, StrikethroughNode, DefinitionListNode, DefinitionTermNode,
                         DefinitionDescriptionNode, FootnoteDefinitionNode, FootnoteReferenceNode,
                         MathInlineNode, MathDisplayNode, CitationNode, CrossRefNode,
                         ComponentNode, VariableNode, ErrorNode]]
    position: Position
    type: Literal["table_row"]

@type_check_only
class TableCellNode(TypedDict):
    children: list[Union[TextNode, CodeInlineNode, CodeBlockNode, ParagraphNode, HeadingNode,
                         ListNode, ListItemNode, BlockquoteNode, ThematicBreakNode, HtmlNode,
                         TableNode, TableRowNode, TableCellNode, LinkNode, ImageNode, EmphasisNode,
                         StrongNode, StrikethroughNode, DefinitionListNode, DefinitionTermNode,
                         DefinitionDescriptionNode, FootnoteDefinitionNode, FootnoteReferenceNode,
                         MathInlineNode, MathDisplayNode, CitationNode, CrossRefNode,
                         ComponentNode, VariableNode, ErrorNode]]
    position: Position
    type: Literal["table_cell"]

@type_check_only
class EmphasisNode(TypedDict):
    children: list[Union[TextNode, CodeInlineNode, CodeBlockNode, ParagraphNode, HeadingNode,
                         ListNode, ListItemNode, BlockquoteNode, ThematicBreakNode, HtmlNode,
                         TableNode, TableRowNode, TableCellNode, LinkNode, ImageNode, EmphasisNode,
                         StrongNode, StrikethroughNode, DefinitionListNode, DefinitionTermNode,
                         DefinitionDescriptionNode, FootnoteDefinitionNode, FootnoteReferenceNode,
                         MathInlineNode, MathDisplayNode, CitationNode, CrossRefNode,
                         ComponentNode, VariableNode, ErrorNode]]
    position: Position
    type: Literal["emphasis"]

@type_check_only
class StrongNode(TypedDict):
    children: list[Union[TextNode, CodeInlineNode, CodeBlockNode, ParagraphNode, HeadingNode,
                         ListNode, ListItemNode, BlockquoteNode, ThematicBreakNode, HtmlNode,
                         TableNode, TableRowNode, TableCellNode, LinkNode, ImageNode, EmphasisNode,
                         StrongNode, StrikethroughNode, DefinitionListNode, DefinitionTermNode,
                         DefinitionDescriptionNode, FootnoteDefinitionNode, FootnoteReferenceNode,
                         MathInlineNode, MathDisplayNode, CitationNode, CrossRefNode,
                         ComponentNode, VariableNode, ErrorNode]]
    position: Position
    type: Literal["strong"]

@type_check_only
class StrikethroughNode(TypedDict):
    children: list[Union[TextNode, CodeInlineNode, CodeBlockNode, ParagraphNode, HeadingNode,
                         ListNode, ListItemNode, BlockquoteNode, ThematicBreakNode, HtmlNode,
                         TableNode, TableRowNode, TableCellNode, LinkNode, ImageNode, EmphasisNode,
                         StrongNode, StrikethroughNode, DefinitionListNode, DefinitionTermNode,
                         DefinitionDescriptionNode, FootnoteDefinitionNode, FootnoteReferenceNode,
                         MathInlineNode, MathDisplayNode, CitationNode, CrossRefNode,
                         ComponentNode, VariableNode, ErrorNode]]
    position: Position
    type: Literal["strikethrough"]

@type_check_only
class DefinitionListNode(TypedDict):
    children: list[Union[TextNode, CodeInlineNode, CodeBlockNode, ParagraphNode, HeadingNode,
                         ListNode, ListItemNode, BlockquoteNode, ThematicBreakNode, HtmlNode,
                         TableNode, TableRowNode, TableCellNode, LinkNode, ImageNode, EmphasisNode,
                         StrongNode, StrikethroughNode, DefinitionListNode, DefinitionTermNode,
                         DefinitionDescriptionNode, FootnoteDefinitionNode, FootnoteReferenceNode,
                         MathInlineNode, MathDisplayNode, CitationNode, CrossRefNode,
                         ComponentNode, VariableNode, ErrorNode]]
    position: Position
    type: Literal["definition_list"]

@type_check_only
class DefinitionTermNode(TypedDict):
    children: list[Union[TextNode, CodeInlineNode, CodeBlockNode, ParagraphNode, HeadingNode,
                         ListNode, ListItemNode, BlockquoteNode, ThematicBreakNode, HtmlNode,
                         TableNode, TableRowNode, TableCellNode, LinkNode, ImageNode, EmphasisNode,
                         StrongNode, StrikethroughNode, DefinitionListNode, DefinitionTermNode,
                         DefinitionDescriptionNode, FootnoteDefinitionNode, FootnoteReferenceNode,
                         MathInlineNode, MathDisplayNode, CitationNode, CrossRefNode,
                         ComponentNode, VariableNode, ErrorNode]]
    position: Position
    type: Literal["definition_term"]

@type_check_only
class DefinitionDescriptionNode(TypedDict):
    children: list[Union[TextNode, CodeInlineNode, CodeBlockNode, ParagraphNode, HeadingNode,
                         ListNode, ListItemNode, BlockquoteNode, ThematicBreakNode, HtmlNode,
                         TableNode, TableRowNode, TableCellNode, LinkNode, ImageNode, EmphasisNode,
                         StrongNode, StrikethroughNode, DefinitionListNode, DefinitionTermNode,
                         DefinitionDescriptionNode, FootnoteDefinitionNode, FootnoteReferenceNode,
                         MathInlineNode, MathDisplayNode, CitationNode, CrossRefNode,
                         ComponentNode, VariableNode, ErrorNode]]
    position: Position
    type: Literal["definition_description"]

# The sixteen kinds that share one record in the module.
StandardBlockNode: TypeAlias = (
    ParagraphNode | HeadingNode | ListNode | ListItemNode | BlockquoteNode | ThematicBreakNode
    | HtmlNode | TableNode | TableRowNode | TableCellNode | EmphasisNode | StrongNode
    | StrikethroughNode | DefinitionListNode | DefinitionTermNode | DefinitionDescriptionNode
)

@type_check_only
class LinkNode(TypedDict):
    children: list[Union[TextNode, CodeInlineNode, CodeBlockNode, ParagraphNode, HeadingNode,
                         ListNode, ListItemNode, BlockquoteNode, ThematicBreakNode, HtmlNode,
                         TableNode, TableRowNode, TableCellNode, LinkNode, ImageNode, EmphasisNode,
                         StrongNode, StrikethroughNode, DefinitionListNode, DefinitionTermNode,
                         DefinitionDescriptionNode, FootnoteDefinitionNode, FootnoteReferenceNode,
                         MathInlineNode, MathDisplayNode, CitationNode, CrossRefNode,
                         ComponentNode, VariableNode, ErrorNode]]
    position: Position
    title: NotRequired[str]
    type: Literal["link"]
    url: str

@type_check_only
class ImageNode(TypedDict):
    alt: NotRequired[str]  # never set by the parser: the alternative text is in "children"
    children: list[Union[TextNode, CodeInlineNode, CodeBlockNode, ParagraphNode, HeadingNode,
                         ListNode, ListItemNode, BlockquoteNode, ThematicBreakNode, HtmlNode,
                         TableNode, TableRowNode, TableCellNode, LinkNode, ImageNode, EmphasisNode,
                         StrongNode, StrikethroughNode, DefinitionListNode, DefinitionTermNode,
                         DefinitionDescriptionNode, FootnoteDefinitionNode, FootnoteReferenceNode,
                         MathInlineNode, MathDisplayNode, CitationNode, CrossRefNode,
                         ComponentNode, VariableNode, ErrorNode]]  # the image description
    position: Position
    title: NotRequired[str]
    type: Literal["image"]
    url: str

@type_check_only
class FootnoteDefinitionNode(TypedDict):
    children: list[Union[TextNode, CodeInlineNode, CodeBlockNode, ParagraphNode, HeadingNode,
                         ListNode, ListItemNode, BlockquoteNode, ThematicBreakNode, HtmlNode,
                         TableNode, TableRowNode, TableCellNode, LinkNode, ImageNode, EmphasisNode,
                         StrongNode, StrikethroughNode, DefinitionListNode, DefinitionTermNode,
                         DefinitionDescriptionNode, FootnoteDefinitionNode, FootnoteReferenceNode,
                         MathInlineNode, MathDisplayNode, CitationNode, CrossRefNode,
                         ComponentNode, VariableNode, ErrorNode]]
    label: str
    position: Position
    type: Literal["footnote_definition"]

@type_check_only
class FootnoteReferenceNode(TypedDict):
    children: list[Union[TextNode, CodeInlineNode, CodeBlockNode, ParagraphNode, HeadingNode,
                         ListNode, ListItemNode, BlockquoteNode, ThematicBreakNode, HtmlNode,
                         TableNode, TableRowNode, TableCellNode, LinkNode, ImageNode, EmphasisNode,
                         StrongNode, StrikethroughNode, DefinitionListNode, DefinitionTermNode,
                         DefinitionDescriptionNode, FootnoteDefinitionNode, FootnoteReferenceNode,
                         MathInlineNode, MathDisplayNode, CitationNode, CrossRefNode,
                         ComponentNode, VariableNode, ErrorNode]]  # always empty in a parsed tree
    label: str
    position: Position
    type: Literal["footnote_reference"]

FootnoteNode: TypeAlias = FootnoteDefinitionNode | FootnoteReferenceNode

@type_check_only
class MathInlineNode(TypedDict):
    position: Position
    raw: str
    tree: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem, MathError]
    type: Literal["math_inline"]

@type_check_only
class MathDisplayNode(TypedDict):
    label: NotRequired[str]
    position: Position
    raw: str
    tree: Union[MathIdent, MathNumber, MathOperator, MathText, MathRow, MathFenced,
                MathSuperscript, MathSubscript, MathSubsuperscript, MathFrac, MathSqrt,
                MathOverline, MathUnderline, MathOverbrace, MathUnderbrace, MathOverset,
                MathUnderset, MathAccent, MathBigOperator, MathMatrix, MathCases, MathArray,
                MathAlign, MathGather, MathSpace, MathPhantom, MathHPhantom, MathVPhantom,
                MathSmash, MathStyleOverride, MathFontOverride, MathColor, MathChem, MathError]
    type: Literal["math_display"]

@type_check_only
class CitationKey(TypedDict):
    id: str
    locator: NotRequired[str]
    prefix: NotRequired[str]

@type_check_only
class CitationNode(TypedDict):
    keys: list[CitationKey]
    position: Position
    type: Literal["citation"]

@type_check_only
class CrossRefNode(TypedDict):
    position: Position
    target: str
    type: Literal["cross_ref"]

# An attribute value that refers to a variable: a variable node without "type".
@type_check_only
class VariableRef(TypedDict):
    path: str
    position: Position

@type_check_only
class AttributeNode(TypedDict):
    name: str
    position: Position
    value: JsonValue | VariableRef

@type_check_only
class ComponentNode(TypedDict):
    attributes: list[AttributeNode]
    children: list[Union[TextNode, CodeInlineNode, CodeBlockNode, ParagraphNode, HeadingNode,
                         ListNode, ListItemNode, BlockquoteNode, ThematicBreakNode, HtmlNode,
                         TableNode, TableRowNode, TableCellNode, LinkNode, ImageNode, EmphasisNode,
                         StrongNode, StrikethroughNode, DefinitionListNode, DefinitionTermNode,
                         DefinitionDescriptionNode, FootnoteDefinitionNode, FootnoteReferenceNode,
                         MathInlineNode, MathDisplayNode, CitationNode, CrossRefNode,
                         ComponentNode, VariableNode, ErrorNode]]
    isInline: bool
    name: str
    position: Position
    rawContent: NotRequired[str]  # left out when empty (a self-closing tag)
    type: Literal["component"]

@type_check_only
class VariableNode(TypedDict):
    path: str
    position: Position
    type: Literal["variable"]

@type_check_only
class ErrorNode(TypedDict):
    message: str
    position: Position
    rawContent: str
    type: Literal["error"]

Node: TypeAlias = (
    TextNode | CodeInlineNode | CodeBlockNode | ParagraphNode | HeadingNode | ListNode
    | ListItemNode | BlockquoteNode | ThematicBreakNode | HtmlNode | TableNode | TableRowNode
    | TableCellNode | LinkNode | ImageNode | EmphasisNode | StrongNode | StrikethroughNode
    | DefinitionListNode | DefinitionTermNode | DefinitionDescriptionNode
    | FootnoteDefinitionNode | FootnoteReferenceNode | MathInlineNode | MathDisplayNode
    | CitationNode | CrossRefNode | ComponentNode | VariableNode | ErrorNode
)

@type_check_only
class Root(TypedDict):
    children: list[Union[TextNode, CodeInlineNode, CodeBlockNode, ParagraphNode, HeadingNode,
                         ListNode, ListItemNode, BlockquoteNode, ThematicBreakNode, HtmlNode,
                         TableNode, TableRowNode, TableCellNode, LinkNode, ImageNode, EmphasisNode,
                         StrongNode, StrikethroughNode, DefinitionListNode, DefinitionTermNode,
                         DefinitionDescriptionNode, FootnoteDefinitionNode, FootnoteReferenceNode,
                         MathInlineNode, MathDisplayNode, CitationNode, CrossRefNode,
                         ComponentNode, VariableNode, ErrorNode]]
    frontmatter: JsonValue  # the YAML frontmatter as plain data; None without one
    position: Position
    type: Literal["root"]

@type_check_only
class Diagnostic(TypedDict):
    column: int
    component: str
    line: int
    message: str
    severity: Literal["error", "warning"]

# --- The functions. Each docstring begins with the module's own, which `help()` shows.

def parse(input: str) -> Root:
    """Parse an OVRA document and return the AST as a Python dict.

    Takes the document text as a str; returns a new `Root` dict: "type" "root", "frontmatter"
    (the YAML frontmatter as plain data, or None), "children" (the nodes) and "position". Every
    dict lists its keys in ascending order; every node has "type" and "position", and checking
    its "type" narrows a `Node` to its TypedDict.

    Positions count bytes of the UTF-8 text (lines and columns from 1, offsets from 0): slice
    `input.encode()` with them, not the str.

    Nothing in the document raises: malformed tags, attributes and references become "error"
    nodes, and the rest parses as usual. Raises TypeError when `input` is not a str,
    UnicodeEncodeError when it holds a lone surrogate, MemoryError when memory runs out
    (ValueError "MemoryError: " when the interpreter cannot make a dict or list of the result),
    and InternalError for a fault inside the library ("out of memory" when its own code runs
    out). InternalError derives from BaseException, not from Exception, and the module does not
    export it: catch it with `except BaseException as e:` and check
    `type(e).__name__ == "InternalError"`.

    The tree is as deep as the document's nesting, without limit: `json.dumps`, `pickle` and
    `copy.deepcopy` fail on one deeper than Python's recursion limit, and `validate`, `query_all`
    and `collect_text` refuse one deeper than 2,048 levels with ValueError "recursion limit
    exceeded": the root, every node and every "children" list count one level each, so about
    1,000 nested nodes read (every level that counts is listed under `collect_text`).
    """

def parse_with_defaults(input: str) -> Root:
    """Parse with default transforms (auto-slug + table of contents).

    Takes the document text as a str; returns its `Root` dict, as `parse` does, after two
    transforms: every heading gets a slug "id", and an empty `<TableOfContents />` component is
    filled with a list of links to the headings of depth 2 and 3 (without one, nothing is added).
    The nodes of that list have the all-zero position; all other positions count bytes of the
    UTF-8 text. A slug is made of the heading's text nodes only: a heading made only of inline
    code, or with no ASCII letter or digit in its text, gets no "id", and its entry links to the
    empty URL.

    Raises TypeError when `input` is not a str, UnicodeEncodeError when it holds a lone
    surrogate, MemoryError when memory runs out (ValueError "MemoryError: " when the interpreter
    cannot make a dict or list of the result), and InternalError (a BaseException that the module
    does not export; see `parse`) for a fault inside the library.
    """

def parse_with_transforms(input: str, transforms: list[str] | tuple[str, ...],
                          repo: str | None = None) -> Root:
    """Parse with a specific set of transforms.

    Supported transform names: ``"auto-slug"``, ``"toc"``, ``"github"``.
    Pass ``repo="owner/repo"`` for the github transform.

    Takes the document text, a list or tuple of transform names applied in that order (the same
    name may come twice), and the repository for "github" (None or "" takes the frontmatter key
    "github"); returns the transformed `Root` dict. "toc" links to the headings' ids, so put
    "auto-slug" before it. Positions count bytes of the UTF-8 text; the table of contents'
    nodes have the all-zero position.

    Raises TypeError when `input` is not a str, `repo` neither a str nor None, or `transforms`
    a str or a sequence holding anything but str; ValueError "unknown transform: ..." for a name
    not listed above, before anything is parsed; UnicodeEncodeError for a str holding a lone
    surrogate; MemoryError when memory runs out (ValueError "MemoryError: " when the interpreter
    cannot make a dict or list of the result); and InternalError (a BaseException that the module
    does not export; see `parse`) for a fault inside the library.

    "github" links references in running text and also inside raw HTML ("html" nodes), attribute
    values included: a run of 7 to 40 hex digits with a letter among them, in an image's URL for
    example, becomes a commit link that cuts the "html" node's text in two. Inline code, code
    blocks, formulas and the text of links and images are left alone. An auto-slug id is made of
    the heading's text nodes only: a heading made only of inline code gets none, and its "toc"
    entry has the empty URL.
    """

def validate(ast: _TreeArgument, schema: _TreeArgument) -> list[Diagnostic]:
    """Validate an AST dict against a schema dict.
    Returns a list of diagnostic dicts.

    Takes a tree in the form that the parse functions return (any Mapping or dataclass holding
    it) and a schema `{"components": {NAME: {"props": {PROP: {"type": ...}}}}, "strict": bool,
    "global_props": [[PROP, {...}], ...]}`; returns one `Diagnostic` per finding, in document
    order. "line" and "column" count from 1, columns in bytes of the UTF-8 text. Keys of the
    schema that it does not know are ignored.

    Raises ValueError, with the reader's message, for a tree or schema that does not read,
    "recursion limit exceeded" for a tree deeper than 2,048 levels or an argument nested deeper
    than 20,000 containers included (both as `collect_text` says); MemoryError when memory runs
    out (ValueError "MemoryError: " when the interpreter cannot make a dict or list of the
    result); and InternalError (a BaseException that the module does not export; see `parse`)
    for a fault inside the library.
    """

def collect_text(ast: _TreeArgument) -> str:
    """Extract plain text from an AST dict.

    Takes a tree in the form that the parse functions return (any Mapping or dataclass holding
    it); returns the values of its text nodes joined without separators, in document order:
    inline code, code blocks, formulas, URLs, attributes and "rawContent" are not text (the raw
    HTML of "html" nodes is, held in their text nodes). For the text of one node, wrap it as a
    root.

    Raises ValueError, with the reader's message, for a tree that does not read; MemoryError when
    memory runs out; and InternalError (a BaseException that the module does not export; see
    `parse`) for a fault inside the library.

    The ValueError "recursion limit exceeded" refuses a tree deeper than 2,048 levels. One level
    each: the root, every node, every "children" list, and inside a formula every math node and
    every list of them (a row's children, a fenced body, the rows of a matrix, array, cases,
    align or gather, each row of a matrix or array, an align row's cells). Nothing else counts:
    positions, attributes and their values, citation keys, "highlight", the frontmatter, a big
    operator's "op", the row dicts of cases and align. A node n deep (a top-level one is 1 deep)
    stands on level 2n + 1. Apart from that, an argument that nests more than 20,000 containers
    (dicts, lists, tuples, other sequences and mappings; the argument itself is one) anywhere,
    the frontmatter and attribute values included, is refused with the same ValueError.
    """

@overload
def query_all(ast: _TreeArgument, node_type: Literal["text"]) -> list[TextNode]: ...
@overload
def query_all(ast: _TreeArgument, node_type: Literal["code_inline"]) -> list[CodeInlineNode]: ...
@overload
def query_all(ast: _TreeArgument, node_type: Literal["code_block"]) -> list[CodeBlockNode]: ...
@overload
def query_all(ast: _TreeArgument, node_type: Literal["paragraph"]) -> list[ParagraphNode]: ...
@overload
def query_all(ast: _TreeArgument, node_type: Literal["heading"]) -> list[HeadingNode]: ...
@overload
def query_all(ast: _TreeArgument, node_type: Literal["list"]) -> list[ListNode]: ...
@overload
def query_all(ast: _TreeArgument, node_type: Literal["list_item"]) -> list[ListItemNode]: ...
@overload
def query_all(ast: _TreeArgument, node_type: Literal["blockquote"]) -> list[BlockquoteNode]: ...
@overload
def query_all(ast: _TreeArgument,
              node_type: Literal["thematic_break"]) -> list[ThematicBreakNode]: ...
@overload
def query_all(ast: _TreeArgument, node_type: Literal["html"]) -> list[HtmlNode]: ...
@overload
def query_all(ast: _TreeArgument, node_type: Literal["table"]) -> list[TableNode]: ...
@overload
def query_all(ast: _TreeArgument, node_type: Literal["table_row"]) -> list[TableRowNode]: ...
@overload
def query_all(ast: _TreeArgument, node_type: Literal["table_cell"]) -> list[TableCellNode]: ...
@overload
def query_all(ast: _TreeArgument, node_type: Literal["link"]) -> list[LinkNode]: ...
@overload
def query_all(ast: _TreeArgument, node_type: Literal["image"]) -> list[ImageNode]: ...
@overload
def query_all(ast: _TreeArgument, node_type: Literal["emphasis"]) -> list[EmphasisNode]: ...
@overload
def query_all(ast: _TreeArgument, node_type: Literal["strong"]) -> list[StrongNode]: ...
@overload
def query_all(ast: _TreeArgument,
              node_type: Literal["strikethrough"]) -> list[StrikethroughNode]: ...
@overload
def query_all(ast: _TreeArgument,
              node_type: Literal["definition_list"]) -> list[DefinitionListNode]: ...
@overload
def query_all(ast: _TreeArgument,
              node_type: Literal["definition_term"]) -> list[DefinitionTermNode]: ...
@overload
def query_all(ast: _TreeArgument,
              node_type: Literal["definition_description"]) -> list[DefinitionDescriptionNode]: ...
@overload
def query_all(ast: _TreeArgument,
              node_type: Literal["footnote_definition"]) -> list[FootnoteDefinitionNode]: ...
@overload
def query_all(ast: _TreeArgument,
              node_type: Literal["footnote_reference"]) -> list[FootnoteReferenceNode]: ...
@overload
def query_all(ast: _TreeArgument, node_type: Literal["math_inline"]) -> list[MathInlineNode]: ...
@overload
def query_all(ast: _TreeArgument, node_type: Literal["math_display"]) -> list[MathDisplayNode]: ...
@overload
def query_all(ast: _TreeArgument, node_type: Literal["citation"]) -> list[CitationNode]: ...
@overload
def query_all(ast: _TreeArgument, node_type: Literal["cross_ref"]) -> list[CrossRefNode]: ...
@overload
def query_all(ast: _TreeArgument, node_type: Literal["component"]) -> list[ComponentNode]: ...
@overload
def query_all(ast: _TreeArgument, node_type: Literal["variable"]) -> list[VariableNode]: ...
@overload
def query_all(ast: _TreeArgument, node_type: Literal["error"]) -> list[ErrorNode]: ...
@overload
def query_all(ast: _TreeArgument, node_type: str) -> list[Node]:
    """Find all nodes of a given type. Returns a list of node dicts.

    Takes a tree in the form that the parse functions return (any Mapping or dataclass holding
    it) and a kind name; returns a new dict for every node of that kind, with its whole subtree,
    in document order: a node before the nodes inside it, nested matches listed again on their
    own. The results are copies: changing them leaves `ast` as it was. The children of
    footnote_reference nodes are not searched. A name that is no kind ("Text", "root", "") gives
    []. With a kind name written as a literal, the result is typed as a list of that kind's
    TypedDict.

    Raises TypeError when `node_type` is not a str; ValueError, with the reader's message, for a
    tree that does not read, "recursion limit exceeded" for a tree deeper than 2,048 levels or an
    argument nested deeper than 20,000 containers included (both as `collect_text` says);
    MemoryError when memory runs out (ValueError "MemoryError: " when the interpreter cannot make
    a dict or list of the result); and InternalError (a BaseException that the module does not
    export; see `parse`) for a fault inside the library.
    """

def version() -> str:
    """Return the OVRA parser version.

    A str such as "0.1.2-beta.11", the same on every call.
    """
