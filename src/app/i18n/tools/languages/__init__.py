"""The rules of single languages, one module a language: importing the package registers every
language's rule with language_rules.language_rule."""

from languages import (  # noqa: F401
    arabic, danish, finnish, french, german, hebrew, hindi, icelandic, italian, japanese, korean,
    norwegian, portuguese, russian, simplified_chinese, spanish, swedish, traditional_chinese,
)
