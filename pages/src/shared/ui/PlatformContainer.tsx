import { useEffect, useState, type ReactNode } from 'react';
import { platform } from '../bridge/bridge';

interface PlatformContainerProps {
  children?: ReactNode;
  className?: string;
  /** Extra classes on macOS, where the window buttons sit over the page's top-left corner. */
  darwin?: string;
}

export function PlatformContainer({ children, className = '', darwin = '' }: PlatformContainerProps) {
  // Empty until the shell answers; the macOS classes only apply once it says "darwin".
  const [name, setName] = useState('');

  useEffect(() => {
    let live = true;
    platform().then(
      (answer) => {
        if (live) setName(answer);
      },
      (error: unknown) => console.error('could not ask the platform name:', error),
    );
    return () => {
      live = false;
    };
  }, []);

  const classes = [name, className, name === 'darwin' ? darwin : ''].filter(Boolean).join(' ');
  return <div className={classes || undefined}>{children}</div>;
}
